#!/usr/bin/env python3
# The benchmark, as one command: builds DRAV with optimisation, writes the two fixture data
# sets, starts dravd on each, times every measurement against the machine's limit for the same
# work, prints a table per data set and writes them as JSON to bench/results/.
"""Usage: python3 bench/run.py [--runs N] [--messages N] [--areas N] [--jobs N] [--smoke]

Two data sets, each with a JAM and a Squish area of --messages messages among --areas areas:
"synthetic" (mkbase --generate: 5 to 60 lines of text, about 1.9 KB a message) and "echomail"
(mkbase --echomail: the sizes and kludges of real echomail, texts of median 1 KB with a long
tail to 60 KB). Every measurement runs on both.

The machine's limit for each measurement is the time to read the same base files from the
page cache in 1 MiB blocks ("files") plus the time to move the very same reply bytes over a
loopback connection from a server that does no work ("loopback", nntpbench replay). The
ratio is DRAV's time over that limit: 1.0 would be as fast as the machine allows.
"""

import argparse
import datetime
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from bench_support import MB, TOP, Fixture, Server, build, log, tool
from tossed_base import TossedFixture

# The data sets: name, the mkbase option that generates their messages, what they are.
DATA_SETS = [
    ("synthetic", "--generate", "5 to 60 lines a message, about 1.9 KB"),
    ("echomail", "--echomail", "real echomail sizes: median 1 KB, tail to 60 KB"),
    ("tossed", "crashmail", "a JAM base crashmail tossed, about 1 KB a message, changed as a tosser does"),
]


# Measurements

RELOAD = "reload"  # in a measurement's touch list: a reload before every run
RESTART = "restart"  # a fresh dravd before every run: only what it keeps in WorkPath is kept


class Profiler:
    """perf record on the server while a measurement's timed runs go on; the flat profile's
    top entries are kept as text beside the results."""

    def __init__(self, directory, pid):
        self.directory = directory
        self.pid = pid
        self.proc = None
        self.data = None
        os.makedirs(directory, exist_ok=True)

    def start(self, name):
        self.data = os.path.join(self.directory, f"{name}.data")
        self.proc = subprocess.Popen(["perf", "record", "-F", "4000", "-p", str(self.pid),
                                      "-o", self.data], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.data) and time.monotonic() < deadline:
            time.sleep(0.01)

    def stop(self, name):
        self.proc.send_signal(signal.SIGINT)
        self.proc.wait()
        with open(os.path.join(self.directory, f"{name}.txt"), "w") as out:
            subprocess.run(["perf", "report", "-i", self.data, "--stdio", "--no-children",
                            "--percent-limit", "0.5", "--sort", "symbol"],
                           stdout=out, stderr=subprocess.DEVNULL)
        os.remove(self.data)


class Bench:
    def __init__(self, nntpbench, server, fixture, runs, work, profiler=None, msgidbench=None):
        self.nntpbench = nntpbench
        self.msgidbench = msgidbench
        self.server = server
        self.fixture = fixture
        self.runs = runs
        self.work = work
        self.profiler = profiler
        self.started = time.monotonic()

    def client(self, mode, args):
        return self.client_tool(self.nntpbench, [mode] + args)

    def client_tool(self, program, args):
        """Runs a bench program and gives the JSON object its last output line holds."""
        out = subprocess.run([program] + args, capture_output=True, text=True)
        result = json.loads(out.stdout.strip().splitlines()[-1]) if out.stdout.strip() else {}
        if out.returncode != 0 or "error" in result:
            raise SystemExit(f"{os.path.basename(program)} {' '.join(args)}: "
                             f"{result.get('error', out.stderr.strip())}")
        return result

    def read_files(self, files, head=0):
        listing = os.path.join(self.work, "files.list")
        with open(listing, "w") as f:
            f.write("".join(p + "\n" for p in files))
        return self.client("readfiles", ["--list", listing, "--head", str(head)])["seconds"]

    def prepare(self, touch):
        """Before a run: a reload, a restart, a change a function makes, or a new modification
        time of a file."""
        for change in touch:
            if change == RELOAD:
                self.server.reload()
            elif change == RESTART:
                self.server.stop()
                self.server.start()
            elif callable(change):
                change()
            else:
                os.utime(change)

    def measure(self, name, args, file_sets, file_scale=1.0, runs=None, touch=()):
        """One measurement: a recording warm-up run, the timed runs against dravd with the
        server's CPU time, bytes read and peak RSS, then the same runs against the replay
        server, and the base files read as the limit's first part. Files in touch get a new
        modification time before every run, as a tosser's change gives them, so that the
        server's kept overview data and indexes are checked anew; RELOAD in touch makes the
        server reload before every run instead, which drops all it keeps."""
        transcript = os.path.join(self.work, f"{name}.transcript")
        self.prepare(touch)
        recorded = self.client("run", ["--port", str(self.server.port)] + args + ["--record", transcript])
        replay_args = list(args)
        if "--count" in replay_args:  # the replay has only the replies the record run got
            replay_args[replay_args.index("--count") + 1] = str(recorded["items"])
        runs = []
        if self.profiler:
            self.profiler.start(name)
        runs_wanted = runs or self.runs
        for _ in range(runs_wanted):
            self.prepare(touch)
            self.server.reset_peak_rss()
            cpu, read = self.server.cpu_seconds(), self.server.read_bytes()
            result = self.client("run", ["--port", str(self.server.port)] + args)
            result["server_cpu"] = self.server.cpu_seconds() - cpu
            result["server_read"] = self.server.read_bytes() - read
            result["peak_rss"] = self.server.peak_rss()
            runs.append(result)
        if self.profiler:
            self.profiler.stop(name)
        replays = [self.client("replay", ["--transcript", transcript] + replay_args)
                   for _ in range(runs_wanted)]
        file_seconds = []
        for _ in range(runs_wanted):
            file_seconds.append(sum(self.read_files(files, head) for files, head in file_sets)
                                * file_scale)
        os.remove(transcript)
        log(f"  {name}: {statistics.median(r['seconds'] for r in runs):.4f} s "
            f"(at {time.monotonic() - self.started:.0f} s)")
        return {"runs": runs, "replays": replays, "file_seconds": file_seconds}


def measure_message_id_index(bench, fixture, args):
    """The Message-ID index of each large area, in process (msgidbench): the time to read it
    from the base's headers beside the page-cache read of the files it is read from, its
    look-ups, and the check of a kept index that every command makes."""
    rows = []
    for label, kind, path, parts in (("JAM", "J", fixture.jam, ("jhr", "jdx")),
                                     ("Squish", "S", fixture.squish, ("sqd", "sqi"))):
        files = fixture.files(path, kind, parts)
        files_seconds = bench.read_files(files)
        result = bench.client_tool(bench.msgidbench, [
            "--base", path, "--kind", kind, "--runs", str(args.runs),
            "--lookups", str(max(1000, args.messages * 10))])
        rows.append(dict(result, label=f"Message-ID index, {fixture.messages} messages {label}",
                         name=f"message_id_index_{label.lower()}",
                         files_ms=files_seconds * 1000, target_ms=300))
        log(f"  message_id_index_{label.lower()}: {result['read_seconds']:.4f} s")
    return rows


def print_index_table(rows):
    print("Message-ID index, in process (read from the headers; look-ups; the check of a kept index)")
    head = (f"{'measure':40} {'read ms':>8} {'files ms':>8} {'look-up ns':>10} {'miss ns':>8} "
            f"{'parent ns':>9} {'check us':>8}  target")
    print(head)
    print("-" * len(head))
    for r in rows:
        met = r["read_seconds"] * 1000 < r["target_ms"]
        print(f"{r['label']:40} {r['read_seconds'] * 1000:8.2f} {r['files_ms']:8.2f} "
              f"{r['lookup_ns']:10.0f} {r['miss_ns']:8.0f} {r['parent_ns']:9.0f} "
              f"{r['check_us']:8.2f}  read < {r['target_ms']} ms {'met' if met else 'NOT MET'}")


def summarise(name, label, unit, data, planned, target=None):
    """Median, min and max of the figure, the limit's figure and the ratio of the times per
    item (a command, an article, a connection); the base files' time covers the planned
    items, so a run that the deadline cut short is still compared fairly."""
    runs, replays = data["runs"], data["replays"]
    # A tiny smoke-run measurement may take less time than the clock resolves.
    shortest = 1e-9

    def per_item(r):
        return max(r["seconds"], shortest) / max(r["items"], 1)

    def figure(r):
        if unit == "ms":
            return r["seconds"] * 1000
        return (r["lines"] if unit == "lines/s" else r["items"]) / max(r["seconds"], shortest)

    values = [figure(r) for r in runs]
    item_seconds = statistics.median(per_item(r) for r in runs)
    loopback_item_seconds = statistics.median(per_item(r) for r in replays)
    files_item_seconds = statistics.median(data["file_seconds"]) / planned
    limit_item_seconds = max(loopback_item_seconds + files_item_seconds, shortest)
    items = statistics.median(r["items"] for r in runs)
    lines_per_item = statistics.median(r["lines"] / max(r["items"], 1) for r in runs)
    if unit == "ms":
        limit = limit_item_seconds * 1000
    elif unit == "lines/s":
        limit = lines_per_item / limit_item_seconds
    else:
        limit = 1 / limit_item_seconds
    return {
        "name": name, "label": label, "unit": unit,
        "median": statistics.median(values), "min": min(values), "max": max(values),
        "seconds": statistics.median(r["seconds"] for r in runs),
        "limit": limit, "ratio": item_seconds / limit_item_seconds,
        # The machine's limit for the work of one timed run, as times: the page-cache read of
        # the base files plus the loopback transfer of the same reply bytes.
        "limit_ms": limit_item_seconds * items * 1000,
        "files_ms": files_item_seconds * items * 1000,
        "loopback_ms": loopback_item_seconds * items * 1000,
        "reply_bytes": statistics.median(r["bytes"] for r in runs),
        "items": items,
        "partial": any(r["partial"] for r in runs),
        "server_cpu": statistics.median(r["server_cpu"] for r in runs),
        "server_read": statistics.median(r["server_read"] for r in runs),
        "peak_rss": max(r["peak_rss"] for r in runs),
        "target": target,
    }


def check_targets(rows):
    """Each row's targets as (text, met) pairs; a row is met when all of its targets are."""
    by_name = {r["name"]: r for r in rows}
    for r in rows:
        checks = []
        kind = (r["target"] or {}).get("kind")
        value = (r["target"] or {}).get("value")
        if kind == "ratio":
            checks.append((f"ratio <= {value}", r["ratio"] <= value))
        elif kind == "rate":
            checks.append((f">= {value}/s", r["median"] >= value))
        elif kind == "ms":
            checks.append((f"< {value} ms", r["median"] < value))
        elif kind == "share" and value in by_name:
            single = by_name[value]["median"]
            r["share"] = r["median"] / single if single else 0
            checks.append((f">= 90% of {value} ({r['share'] * 100:.0f}%)", r["share"] >= 0.9))
        # Replies stream: the peak RSS of one whole-area XOVER, and of eight at once.
        bound = {"xover_jam": 40 * MB, "xover_squish": 40 * MB, "xover_8_clients": 80 * MB,
                 "xover_tossed_8_clients": 40 * MB}.get(r["name"])
        if bound:
            r["rss_bound"] = bound
            checks.append((f"RSS <= {bound / MB:.0f} MB", r["peak_rss"] <= bound))
        r["checks"] = checks
        r["met"] = all(met for _, met in checks) if checks else None
        r["target_text"] = "; ".join(f"{text} {'met' if met else 'NOT MET'}"
                                     for text, met in checks)


def fmt(value, unit):
    if value is None:
        return "-"
    if unit == "ms":
        return f"{value:.2f}"
    return f"{value:,.0f}"


def print_table(title, rows):
    """The rows of one data set; "ms" is DRAV's time for one timed run and "limit ms" the
    machine's limit for the same work, the page-cache read of the base files plus the
    loopback transfer of the reply."""
    head = (f"{'measure':34} {'median':>11} {'min':>11} {'max':>11} {'unit':8} "
            f"{'limit':>11} {'ratio':>6} {'ms':>9} {'limit ms = files + loopback':>28} "
            f"{'cpu s':>6} {'RSS MB':>7} {'reply MB':>8}  target")
    print(title)
    print(head)
    print("-" * len(head))
    for r in rows:
        ratio = f"{r['ratio']:.2f}"
        partial = " (partial)" if r["partial"] else ""
        limit_ms = f"{r['limit_ms']:.2f} = {r['files_ms']:.2f} + {r['loopback_ms']:.2f}"
        print(f"{r['label']:34} {fmt(r['median'], r['unit']):>11} {fmt(r['min'], r['unit']):>11} "
              f"{fmt(r['max'], r['unit']):>11} {r['unit']:8} {fmt(r['limit'], r['unit']):>11} "
              f"{ratio:>6} {r['seconds'] * 1000:9.2f} {limit_ms:>28} "
              f"{r['server_cpu']:6.2f} {r['peak_rss'] / MB:7.1f} "
              f"{r['reply_bytes'] / MB:8.2f}  {r['target_text']}{partial}")


def print_comparison(data_set, baseline, fairness_before, fairness_after):
    """Each row's ratio to the machine's limit (a rate for a rate's target) with the baseline
    build's dravd and with this build's, measured in the same run on the same files."""
    def figure(r):
        if r["target"] and r["target"]["kind"] == "rate":
            return f"{r['median']:,.0f}/s"
        return f"{r['ratio']:.2f}"
    print(f"data set {data_set['name']}: before ({baseline}) and after (this build), ratios to the limit")
    head = f"{'measure':44} {'before':>10} {'after':>10} {'RSS MB before/after':>20}  target"
    print(head)
    print("-" * len(head))
    for before, after in zip(data_set["baseline_rows"], data_set["rows"]):
        rss = f"{before['peak_rss'] / MB:.1f} / {after['peak_rss'] / MB:.1f}"
        print(f"{after['label']:44} {figure(before):>10} {figure(after):>10} {rss:>20}  {after['target_text']}")
    if fairness_before and fairness_after:
        short_before, short_after = fairness_before["short_worst_over_median"], fairness_after["short_worst_over_median"]
        print(f"{'short rounds, worst / median':44} {short_before:10.2f} {short_after:10.2f} {'':>20}  <= 3 "
              f"{'met' if short_after <= 3 else 'NOT MET'}")


def git_commit():
    try:
        return subprocess.run(["git", "-C", TOP, "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True).stdout.strip()
    except OSError:
        return ""


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--messages", type=int, default=100000)
    parser.add_argument("--areas", type=int, default=2000)
    parser.add_argument("--articles", type=int, default=10000)
    parser.add_argument("--connections", type=int, default=2000)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--build-dir", default=os.path.join(TOP, "build-bench"))
    parser.add_argument("--no-build", action="store_true", help="use the build directory as it is")
    parser.add_argument("--results", default=os.path.join(TOP, "bench", "results"))
    parser.add_argument("--profile", action="store_true",
                        help="perf record the server in each measurement (results/profile-*/)")
    parser.add_argument("--work", help="keep the fixtures in this directory and reuse them")
    parser.add_argument("--only", help="comma-separated names of the measurements to run")
    parser.add_argument("--compare", metavar="OTHER_BUILD_DIR",
                        help="instead of measuring, check that this build's dravd sends the "
                             "same bytes as the one in OTHER_BUILD_DIR")
    parser.add_argument("--sets", default=",".join(name for name, _, _ in DATA_SETS),
                        help="comma-separated data sets to measure on (default: all)")
    parser.add_argument("--tossed-messages", type=int, default=50000,
                        help="messages crashmail tosses into the tossed data set's base")
    parser.add_argument("--baseline", metavar="OTHER_BUILD_DIR",
                        help="measure the tossed data set and the fairness with that build's dravd "
                             "too, in the same run, and print both side by side")
    parser.add_argument("--smoke", action="store_true",
                        help="a quick check of the harness: small areas, one run, no build")
    args = parser.parse_args()
    if args.smoke:
        args.runs, args.messages, args.areas, args.articles, args.connections = 1, 300, 20, 50, 50
        args.tossed_messages = 300
        args.no_build = True

    args.build_dir = os.path.abspath(args.build_dir)
    started = time.monotonic()
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    if not args.no_build:
        build(args.build_dir, args.jobs)
    wanted = args.sets.split(",")
    data_sets = [entry for entry in DATA_SETS if entry[0] in wanted]
    if not data_sets:
        raise SystemExit(f"no such data set: {args.sets}")
    top_work = args.work or tempfile.mkdtemp(prefix="drav-bench-")
    measured = []
    try:
        for set_name, generator, description in data_sets:
            # The first data set keeps the folder layout of earlier runs, so --work reuses it.
            work = top_work if set_name == DATA_SETS[0][0] else os.path.join(top_work, set_name)
            tossed = set_name == "tossed"
            fixture = (TossedFixture(work, args.tossed_messages, args.areas) if tossed
                       else Fixture(work, args.messages, args.areas, set_name, generator))
            fixture.write(tool(args.build_dir, "mkbase"), args.jobs, reuse=bool(args.work))
            if args.compare:
                other = tool(os.path.abspath(args.compare), "dravd")
                if compare_builds(tool(args.build_dir, "nntpbench"), fixture,
                                  tool(args.build_dir, "dravd"), other, args.messages, work):
                    return 1
                continue
            builds = [args.build_dir] + ([os.path.abspath(args.baseline)] if tossed and args.baseline else [])
            rows_of_build = []
            for build_dir in builds:
                server = Server(tool(build_dir, "dravd"), fixture)
                server.start()
                try:
                    profiler = (Profiler(os.path.join(args.results, f"profile-{stamp}-{set_name}"),
                                         server.proc.pid) if args.profile else None)
                    bench = Bench(tool(args.build_dir, "nntpbench"), server, fixture, args.runs,
                                  work, profiler, tool(args.build_dir, "msgidbench"))
                    log(f"dravd of {build_dir}")
                    rows = (measure_tossed if tossed else measure_all)(bench, fixture, args)
                finally:
                    server.stop()
                check_targets(rows)
                rows_of_build.append(rows)
            index_rows = ([] if tossed or (args.only and "message_id_index" not in args.only.split(","))
                          else measure_message_id_index(bench, fixture, args))
            measured.append({"name": set_name, "description": description, "rows": rows_of_build[0],
                             "baseline_rows": rows_of_build[1] if len(rows_of_build) > 1 else None,
                             "message_id_index": index_rows})
    finally:
        if not args.work:
            shutil.rmtree(top_work, ignore_errors=True)
    if args.compare:
        return 0
    fairness_result = fairness_baseline = None
    if not args.only or "fairness" in args.only.split(","):
        import fairness  # the fairness figure of the flat event loop
        log("measuring fairness: eight readers, then seven with and without a stalled peer")
        sizes = (2, 2000) if args.smoke else (20, 20000)
        fairness_result = fairness.measure(args.build_dir, *sizes)
        if args.baseline:
            log("measuring fairness with the baseline's dravd")
            fairness_baseline = fairness.measure(os.path.abspath(args.baseline), *sizes)
    idle_result = None
    if not args.only or "idle_connections" in args.only.split(","):
        import idle_connections  # the memory figure of idle connections
        log("measuring the memory of idle connections")
        idle_result = idle_connections.measure(args.build_dir, 50 if args.smoke else 1000)
    for number, data_set in enumerate(measured):
        if number:
            print()
        print_table(f"data set {data_set['name']}: {data_set['description']}", data_set["rows"])
        if data_set["message_id_index"]:
            print()
            print_index_table(data_set["message_id_index"])
    if fairness_result:
        print("\nfairness: rounds of a whole-group XOVER plus one ARTICLE, eight readers, then seven without and with a "
              "stalled peer; then eight readers' short rounds, a 50-line XOVER plus one ARTICLE")
        fairness.report(fairness_result)
    for data_set in measured:
        if data_set["baseline_rows"]:
            print()
            print_comparison(data_set, args.baseline, fairness_baseline, fairness_result)
    if idle_result:
        print()
        idle_connections.report(idle_result)
    report = {
        "fairness": fairness_result,
        "fairness_baseline": fairness_baseline,
        "baseline": args.baseline,
        "idle_connections": idle_result,
        "date": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
        "commit": git_commit(), "cpu": cpu_model(), "cpus": os.cpu_count(),
        "kernel": platform.release(), "runs": args.runs, "messages": args.messages,
        "areas": args.areas, "articles": args.articles, "connections": args.connections,
        "elapsed_seconds": round(time.monotonic() - started, 1), "data_sets": measured,
    }
    os.makedirs(args.results, exist_ok=True)
    name = "smoke.json" if args.smoke else f"bench-{stamp}.json"
    path = os.path.join(args.results, name)
    with open(path, "w") as f:
        json.dump(report, f, indent=1)
    print(f"\nwritten to {path} ({report['elapsed_seconds']} s)")
    return 0


def compare_builds(nntpbench, fixture, this_dravd, other_dravd, messages, work):
    """Records the replies of two builds' dravd to the same commands over the same bases, in
    both article code pages, and compares them byte for byte: an optimisation must not
    change what the server sends. Gives the number of cases that differ."""
    groups = ["BENCH.JAM", "BENCH.SQUISH"] + [tag for tag, _, _ in fixture.entries[:2]]
    cases = [["--command", "LIST"], ["--command", "LIST NEWSGROUPS"]]
    for group in groups:
        setup = ["--setup", f"GROUP {group}"]
        cases.append(setup + ["--command", f"XOVER 1-{messages}"])
        for header in ("SUBJECT", "FROM", "DATE", "LINES", "MESSAGE-ID", "NEWSGROUPS"):
            cases.append(setup + ["--command", f"XHDR {header} 1-{messages}"])
        cases.append(setup + ["--scenario", "articles", "--count", str(min(messages, 3000)),
                              "--pipeline", "50"])
        # An earlier ARTICLE of the connection must change nothing in the overview (its line counts).
        cases.append(setup + ["--setup", "ARTICLE 5", "--command", f"XOVER 1-{messages}"])
    cases = [c if "--scenario" in c else ["--scenario", "command"] + c for c in cases]
    differ = 0
    for encoding in ("KOI", "WIN"):
        servers = [Server(dravd, fixture, f"config-{side}-{encoding}", f"Encoding={encoding}\n")
                   for side, dravd in (("this", this_dravd), ("other", other_dravd))]
        try:
            for server in servers:
                server.start()
            for number, case in enumerate(cases):
                replies = []
                for side, server in enumerate(servers):
                    record = os.path.join(work, f"compare-{side}.transcript")
                    out = subprocess.run([nntpbench, "run", "--port", str(server.port),
                                          "--record", record] + case,
                                         capture_output=True, text=True)
                    if out.returncode != 0:
                        raise SystemExit(f"nntpbench {' '.join(case)}: {out.stdout}{out.stderr}")
                    with open(record, "rb") as f:
                        replies.append(f.read())
                    os.remove(record)
                same = replies[0] == replies[1]
                differ += not same
                log(f"  {encoding} {number + 1:2}/{len(cases)} {' '.join(case[1:])}: "
                    f"{len(replies[0])} bytes, {'same' if same else 'DIFFERENT'}")
        finally:
            for server in servers:
                server.stop()
    print(f"{2 * len(cases)} cases compared, {differ} differ")
    return differ


def planned_items(client_args):
    """How many items (commands, articles, connections) a scenario sets out to time."""
    options = dict(zip(client_args[::2], client_args[1::2]))
    if options["--scenario"] == "command":
        return int(options.get("--clients", 1))
    return int(options["--count"])


def measure_all(bench, fixture, args):
    n = args.messages
    rng = f"1-{n}"
    jam = fixture.files(fixture.jam, "J")
    squish = fixture.files(fixture.squish, "S")
    # XOVER counts each article's text lines, so it reads whole messages; XHDR SUBJECT needs
    # only the headers (which a Squish base keeps in the same file as the texts).
    jam_headers = fixture.files(fixture.jam, "J", ("jhr", "jdx"))
    setup_jam = ["--setup", "GROUP BENCH.JAM"]
    setup_squish = ["--setup", "GROUP BENCH.SQUISH"]
    article_share = min(args.articles, n) / n
    list_files = [(fixture.header_files(), 1024), ([fixture.areas_bbs], 0)]
    deadline = ["--deadline", "5"]
    # The overview's kept lines make a repeated XOVER read no base; after a tosser's change
    # (a new modification time of the header file) the next one reads every message again to
    # check what each line was made from. After a reload nothing is kept: every line is made.
    jam_touch = [fixture.files(fixture.jam, "J", ("jhr",))[0]]
    squish_touch = [fixture.files(fixture.squish, "S", ("sqd",))[0]]
    plan = [
        ("xover_jam", f"XOVER {rng} JAM", "lines/s", setup_jam + ["--command", f"XOVER {rng}"],
         [(jam, 0)], 1.0, {"kind": "ratio", "value": 2}, ()),
        ("xover_squish", f"XOVER {rng} Squish", "lines/s",
         setup_squish + ["--command", f"XOVER {rng}"], [(squish, 0)], 1.0,
         {"kind": "ratio", "value": 2}, ()),
        ("xover_changed_jam", f"XOVER {rng} JAM after a change", "lines/s",
         setup_jam + ["--command", f"XOVER {rng}"], [(jam, 0)], 1.0, {"kind": "ratio", "value": 4}, jam_touch),
        ("xover_changed_squish", f"XOVER {rng} Squish after a change", "lines/s",
         setup_squish + ["--command", f"XOVER {rng}"], [(squish, 0)], 1.0,
         {"kind": "ratio", "value": 4}, squish_touch),
        ("xover_cold_jam", f"XOVER {rng} JAM, nothing kept", "lines/s",
         setup_jam + ["--command", f"XOVER {rng}"], [(jam, 0)], 1.0, None, (RELOAD,)),
        ("xover_cold_squish", f"XOVER {rng} Squish, nothing kept", "lines/s",
         setup_squish + ["--command", f"XOVER {rng}"], [(squish, 0)], 1.0, None, (RELOAD,)),
        ("over_jam", f"OVER {rng} JAM", "lines/s", setup_jam + ["--command", f"OVER {rng}"],
         [(jam, 0)], 1.0, {"kind": "ratio", "value": 2}, ()),
        ("hdr_jam", f"HDR Subject {rng} JAM", "lines/s", setup_jam + ["--command", f"HDR Subject {rng}"],
         [(jam_headers, 0)], 1.0, {"kind": "ratio", "value": 2}, ()),
        ("hdr_squish", f"HDR Subject {rng} Squish", "lines/s",
         setup_squish + ["--command", f"HDR Subject {rng}"], [(squish, 0)], 1.0, {"kind": "ratio", "value": 2}, ()),
        ("xhdr_jam", f"XHDR SUBJECT {rng} JAM", "lines/s",
         setup_jam + ["--command", f"XHDR SUBJECT {rng}"], [(jam_headers, 0)], 1.0,
         {"kind": "ratio", "value": 3}, ()),
        ("xhdr_squish", f"XHDR SUBJECT {rng} Squish", "lines/s",
         setup_squish + ["--command", f"XHDR SUBJECT {rng}"], [(squish, 0)], 1.0,
         {"kind": "ratio", "value": 3}, ()),
        ("article_single_jam", f"ARTICLE x{args.articles} one by one JAM", "art/s",
         setup_jam + ["--scenario", "articles", "--count", str(args.articles),
                      "--pipeline", "1"] + deadline,
         [(jam, 0)], article_share, {"kind": "rate", "value": 3000}, ()),
        ("article_single_squish", f"ARTICLE x{args.articles} one by one Squish", "art/s",
         setup_squish + ["--scenario", "articles", "--count", str(args.articles),
                         "--pipeline", "1"] + deadline,
         [(squish, 0)], article_share, {"kind": "rate", "value": 3000}, ()),
        ("article_by_id_jam", f"ARTICLE <id> x{args.articles} one by one JAM", "art/s",
         setup_jam + ["--scenario", "articles", "--count", str(args.articles),
                      "--pipeline", "1", "--by-id", "1"] + deadline,
         [(jam, 0)], article_share, {"kind": "rate", "value": 5000}, ()),
        ("article_by_id_squish", f"ARTICLE <id> x{args.articles} one by one Squish", "art/s",
         setup_squish + ["--scenario", "articles", "--count", str(args.articles),
                         "--pipeline", "1", "--by-id", "1"] + deadline,
         [(squish, 0)], article_share, {"kind": "rate", "value": 5000}, ()),
        ("article_pipelined_jam", f"ARTICLE x{args.articles} pipelined 50 JAM", "art/s",
         setup_jam + ["--scenario", "articles", "--count", str(args.articles),
                      "--pipeline", "50"] + deadline,
         [(jam, 0)], article_share, {"kind": "rate", "value": 10000}, ()),
        ("article_pipelined_squish", f"ARTICLE x{args.articles} pipelined 50 Squish", "art/s",
         setup_squish + ["--scenario", "articles", "--count", str(args.articles),
                         "--pipeline", "50"] + deadline,
         [(squish, 0)], article_share, {"kind": "rate", "value": 10000}, ()),
        ("list", f"LIST ({args.areas} areas)", "ms", ["--command", "LIST"], list_files, 1.0,
         {"kind": "ms", "value": 20}, ()),
        ("list_newsgroups", f"LIST NEWSGROUPS ({args.areas} areas)", "ms",
         ["--command", "LIST NEWSGROUPS"], list_files, 1.0, None, ()),
        ("connect", "connect, greeting, QUIT", "conn/s",
         ["--scenario", "connect", "--count", str(args.connections)] + deadline, [], 1.0, None, ()),
        ("xover_8_clients", f"XOVER {rng} JAM, 8 clients", "lines/s",
         setup_jam + ["--command", f"XOVER {rng}", "--clients", "8"], [(jam, 0)], 8.0,
         {"kind": "share", "value": "xover_jam"}, ()),
    ]
    return run_plan(bench, fixture, args, plan)


def run_plan(bench, fixture, args, plan):
    rows = []
    log(f"measuring on the {fixture.name} data set, {args.runs} runs each")
    only = set(args.only.split(",")) if args.only else None
    for name, label, unit, client_args, file_sets, scale, target, touch in plan:
        if only and name not in only:
            continue
        if "--scenario" not in client_args:
            client_args = ["--scenario", "command"] + client_args
        # Eight clients do eight times the work: fewer runs keep the whole bench short.
        runs = max(1, args.runs // 2 + 1) if "--clients" in client_args else None
        data = bench.measure(name, client_args, file_sets, scale, runs, touch)
        row = summarise(name, label, unit, data, planned_items(client_args), target)
        row["raw"] = data
        rows.append(row)
    return rows


def measure_tossed(bench, fixture, args):
    """The tossed base as readers meet it on a live node: warm, right after crashmail appends a
    message, after the files are only touched, after a subject is rewritten in place, and
    right after dravd starts anew; look-ups by Message-ID while another group is selected,
    among all the areas, of the tossed area's articles and of Message-IDs no area holds; eight
    whole-area XOVERs at once. Each change is made to the files before every run, never by a
    reload."""
    base = fixture.base
    files = [(base.files(), 0)]
    whole = "XOVER 1-999999"
    setup = ["--setup", "GROUP BENCH.TOSSED"]
    xover = setup + ["--command", whole]
    n = fixture.messages
    articles = min(args.articles, n)
    elsewhere = fixture.entries[0][0]
    plan = [
        ("xover_tossed", f"{whole} tossed, warm", "lines/s", xover, files, 1.0, {"kind": "ratio", "value": 1.5},
         (base.settle,)),
        ("xover_tossed_append", f"{whole} after crashmail appends", "lines/s", xover, files, 1.0,
         {"kind": "ratio", "value": 2}, (base.append,)),
        ("xover_tossed_touch", f"{whole} after a touch", "lines/s", xover, files, 1.0,
         {"kind": "ratio", "value": 2}, (base.touch,)),
        ("xover_tossed_rewrite", f"{whole} after a subject rewrite", "lines/s", xover, files, 1.0,
         {"kind": "ratio", "value": 4}, (base.rewrite_subject,)),
        ("xover_tossed_restart", f"{whole} after a restart", "lines/s", xover, files, 1.0,
         {"kind": "ratio", "value": 2}, (RESTART,)),
        ("article_by_id_elsewhere", f"ARTICLE <id> x{articles} from {elsewhere}", "art/s",
         setup + ["--scenario", "articles", "--count", str(articles), "--pipeline", "1", "--by-id", "1",
                  "--elsewhere", elsewhere, "--deadline", "5"],
         files, articles / n, {"kind": "rate", "value": 5000}, (base.settle,)),
        # Each a miss, the usual case of a feed's CHECK or IHAVE: nothing to read, no area to stat.
        ("article_unknown_id_elsewhere", f"ARTICLE <id> x{articles} no area holds, from {elsewhere}", "art/s",
         setup + ["--scenario", "articles", "--count", str(articles), "--pipeline", "1", "--by-id", "1",
                  "--unknown", "1", "--elsewhere", elsewhere, "--deadline", "5"],
         [], 1.0, {"kind": "rate", "value": 5000}, (base.settle,)),
        ("xover_tossed_8_clients", f"{whole} tossed, 8 clients", "lines/s",
         xover + ["--clients", "8"], files, 8.0, None, (base.settle,)),
    ]
    return run_plan(bench, fixture, args, plan)


if __name__ == "__main__":
    sys.exit(main())
