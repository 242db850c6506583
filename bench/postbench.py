#!/usr/bin/env python3
# The hostile posts: articles of about 1 MiB in the shapes that cost a posting gate most,
# each timed to its 240 (and fed by TAKETHIS, to its 239), with the worst latency of a reader
# on another connection meanwhile.
"""Usage: python3 bench/postbench.py [--build-dir DIR] [--no-build] [--json FILE]

For each shape the article is sent whole after POST's 340, and again as a news server feeds
it, after TAKETHIS; the time runs from the end of its "." line to the status line of the reply. Another connection loops STAT meanwhile;
its worst round trip while the post is taken and converted is the latency figure, beside
the worst round of a window without a post (what the machine itself adds). Targets:
a Newsgroups line of 100,000 entries and one of 30,000 distinct groups answered in at most
0.2 s, and no reader round over 50 ms during any of the posts.
"""

import argparse
import base64
import json
import multiprocessing
import os
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bench_support as bench  # noqa: E402

GROUP = "BENCH.P"
TARGET_SECONDS = {"newsgroups_repeated": 0.2, "newsgroups_distinct": 0.2}
TARGET_LATENCY = 0.050
SIZE = 1000 * 1000  # under the 1 MiB the server takes


def head(newsgroups=GROUP, extra=()):
    lines = ["From: Hostile Poster <hostile@example.org>", f"Newsgroups: {newsgroups}",
             "Subject: hostile shape", "Message-ID: <hostile.%d@example.org>" % time.time_ns()]
    return lines + list(extra)


def shapes():
    """Each shape: its name and the lines of its article."""
    body = ["a line of text"]
    yield "newsgroups_repeated", head(",".join([GROUP] * 100000)) + [""] + body
    groups = ",".join(f"x.g{i:05d}" for i in range(30000)) + "," + GROUP
    yield "newsgroups_distinct", head(groups) + [""] + body
    nested = []
    depth = 17000
    for i in range(depth):
        nested += [f"--{i}", f"Content-Type:multipart/mixed;boundary={i + 1}", ""]
    nested += [f"--{depth}", "Content-Type: text/plain", "", "inner text"]
    yield "nested_multipart", head(extra=["MIME-Version: 1.0",
                                          'Content-Type: multipart/mixed; boundary=0']) + [""] + nested
    folds = ["Subject: folded"] + [" x"] * 200000
    yield "subject_folded", [l for l in head() if not l.startswith("Subject:")] + folds + [""] + body
    words = " ".join("=?utf-8?B?0J/RgNC40LLQtdGC?=" for _ in range(30000))
    yield "encoded_words", [l for l in head() if not l.startswith("Subject:")] + \
        ["Subject: " + words] + [""] + body
    payload = base64.b64encode(os.urandom(675000)).decode()
    yield "base64_line", head(extra=["MIME-Version: 1.0", "Content-Type: text/plain; charset=utf-8",
                                     "Content-Transfer-Encoding: base64"]) + [""] + [payload]
    refs = "References: " + " ".join(f"<{i}@e.o>" for i in range(60000))
    yield "references", head(extra=[refs]) + [""] + body
    yield "kludge_lines", head() + [""] + ["\x01SEEN-BY: 1"] * 60000


def fit(lines):
    """Pads the body with text lines up to SIZE bytes, line ends counted."""
    size = sum(len(l) + 2 for l in lines)
    if size > SIZE:
        raise SystemExit(f"a shape is {size} bytes, over {SIZE}")
    filler = "filler text of a hostile post, " * 2
    while size + len(filler) + 2 <= SIZE:
        lines.append(filler)
        size += len(filler) + 2
    return lines


def wire(lines):
    return "".join(("." + l if l.startswith(".") else l) + "\r\n" for l in lines).encode() + b".\r\n"


def read_line(sock, buffer):
    while b"\r\n" not in buffer:
        data = sock.recv(65536)
        if not data:
            raise ConnectionError("server closed")
        buffer += data
    line, _, rest = bytes(buffer).partition(b"\r\n")
    return line, rest


def reader(port, ready, stop, rounds):
    """Loops STAT 1 and puts (start, end) of every round on the queue until stop is set;
    sets ready after its first hundred rounds, which show its usual round trip."""
    with socket.create_connection(("127.0.0.1", port)) as sock:
        buffer = b""
        _, buffer = read_line(sock, buffer)
        sock.sendall(f"GROUP {GROUP}\r\n".encode())
        _, buffer = read_line(sock, buffer)
        times = []
        while not stop.is_set():
            start = time.monotonic()
            sock.sendall(b"STAT 1\r\n")
            _, buffer = read_line(sock, buffer)
            times.append((start, time.monotonic()))
            if len(times) == 100:
                ready.set()
        rounds.put(times)


def post(port, data, fed):
    """Sends POST and the article, or TAKETHIS and the article when it is fed; gives the
    reply, when the article ended and when the reply came."""
    with socket.create_connection(("127.0.0.1", port)) as sock:
        sock.settimeout(300)
        buffer = b""
        _, buffer = read_line(sock, buffer)
        if fed:
            message_id = data[data.index(b"Message-ID: ") + 12:].split(b"\r\n", 1)[0]
            sock.sendall(b"TAKETHIS " + message_id + b"\r\n")
        else:
            sock.sendall(b"POST\r\n")
            status, buffer = read_line(sock, buffer)
            if not status.startswith(b"340"):
                raise SystemExit(f"POST answered {status!r}")
        sock.sendall(data)
        sent = time.monotonic()
        status, buffer = read_line(sock, buffer)
        return status.decode(errors="replace"), sent, time.monotonic()


def rounds_while(port, work):
    """The reader's rounds, (start, end) each, while work runs on another connection once
    the reader is going; with when work began, and what it gave."""
    ready, stop = multiprocessing.Event(), multiprocessing.Event()
    rounds = multiprocessing.Queue()
    loop = multiprocessing.Process(target=reader, args=(port, ready, stop, rounds))
    loop.start()
    if not ready.wait(timeout=30):
        raise SystemExit("the reader got no replies")
    begun = time.monotonic()
    result = work()
    stop.set()
    times = rounds.get(timeout=60)
    loop.join()
    return times, begun, result


def measure_quiet(port, seconds=0.2):
    """The worst reader round over a window with no post: what the machine itself adds."""
    def wait():
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            time.sleep(0.01)
    times, begun, _ = rounds_while(port, wait)
    during = sorted(end - start for start, end in times if start >= begun)
    return {"status": "no post", "seconds": 0.0, "worst_latency": during[-1] if during else 0.0,
            "usual_latency": during[len(during) // 2] if during else 0.0}


def measure_shape(port, data, fed=False):
    times, begun, (status, sent, answered) = rounds_while(port, lambda: post(port, data, fed))
    during = [end - start for start, end in times if end >= begun and start <= answered]
    before = sorted(end - start for start, end in times if end < begun)
    return {"status": status, "seconds": answered - sent,
            "worst_latency": max(during, default=0.0),
            "usual_latency": before[len(before) // 2] if before else 0.0}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default=os.path.join(bench.TOP, "build-bench"))
    parser.add_argument("--no-build", action="store_true", help="use the build directory as it is")
    parser.add_argument("--json", help="write the results to this file")
    args = parser.parse_args()
    if not args.no_build:
        bench.build(args.build_dir, os.cpu_count())
    mkbase = bench.tool(args.build_dir, "mkbase")
    dravd = bench.tool(args.build_dir, "dravd")
    results = {}
    with tempfile.TemporaryDirectory(prefix="drav-postbench-") as work:
        base = os.path.join(work, "bases", "post")
        os.makedirs(os.path.dirname(base))
        bench.run_checked([mkbase, "jam", base, "--generate", "20", "--seed", "3"])
        fixture = bench.Fixture(work, 20, 1)
        with open(fixture.areas_bbs, "w") as f:
            f.write(f"Post bench ! Sysop\n!{base} {GROUP} 2:5020/1\n")
        server = bench.Server(dravd, fixture, settings="UseFQDN=0\nAllowAddrMask=127.0.0.1\nPostAddrMask=127.0.0.1\n"
                                                      "FidoAddress=2:5020/1\nPktAddress=2:5020/1.1\n"
                                                      "FeedPeers=127.0.0.1\n")
        server.start()
        try:
            results["no_post"] = measure_quiet(server.port)
            for name, lines in shapes():
                data = wire(fit(lines))
                results[name] = measure_shape(server.port, data)
                bench.log(f"  {name}: {results[name]['seconds']:.3f} s")
                results[name + "_fed"] = measure_shape(server.port, data, fed=True)
                bench.log(f"  {name} fed: {results[name + '_fed']['seconds']:.3f} s")
        finally:
            server.stop()
    print(f"{'shape':<26}{'to the reply':>14}{'worst reader round':>20}{'usual round':>13}  reply")
    failed = []
    for name, r in results.items():
        print(f"{name:<26}{r['seconds']:>12.3f} s{r['worst_latency'] * 1000:>17.1f} ms"
              f"{r['usual_latency'] * 1000:>10.2f} ms  {r['status'][:40]}")
        if name == "no_post":
            continue
        if not r["status"].startswith("239" if name.endswith("_fed") else "240"):
            failed.append(f"{name}: {r['status']}")
        if name.removesuffix("_fed") in TARGET_SECONDS and r["seconds"] > TARGET_SECONDS[name.removesuffix("_fed")]:
            failed.append(f"{name}: {r['seconds']:.3f} s to the reply, target {TARGET_SECONDS[name]} s")
        if r["worst_latency"] > TARGET_LATENCY:
            failed.append(f"{name}: a reader round of {r['worst_latency'] * 1000:.1f} ms, "
                          f"target {TARGET_LATENCY * 1000:.0f} ms")
    print("targets met" if not failed else "targets missed:\n  " + "\n  ".join(failed))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
