#!/usr/bin/env python3
# The fairness figure: eight readers, each looping a whole-group XOVER and one ARTICLE on a
# 20,000-message group, then seven such readers with and without one peer that never reads;
# then eight readers of short rounds, each a 50-line XOVER and one ARTICLE; optionally with
# the outgoing feed offering the whole group to a news server meanwhile.
"""Usage: python3 bench/fairness.py [--build DIR] [--seconds N] [--messages N] [--feed] [--json FILE]

A round is one reader's whole-group XOVER plus one ARTICLE, timed from the first byte sent
to the last byte read; each reader's first round, which the server serves from the base
files before its kept overview data exists, is not counted. Targets: the worst round at most 3 times the median round, every
reader's count of rounds at least half the mean; and the stalled peer's presence changes
the seven readers' rate of rounds by less than 10 %. Short rounds: the worst at most 3 times
the median.

With --feed, the node carries a second area of --feed-messages messages (default 20,000),
which no reader reads, and dravd feeds both areas to a fake streaming news server
(tests/e2e/fake_news_peer.py, in a process of its own) on 127.0.0.1 with FeedScanSeconds=1.
The peer asks for every article but answers each TAKETHIS 431, so the feed composes and
sends every article again after a second, and works at full speed throughout the phases.
The report gives the articles the peer received during each phase.
"""

import argparse
import json
import multiprocessing
import os
import socket
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bench_support as bench  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
from fake_news_peer import FakeNewsPeer  # noqa: E402

FEED_GROUP = "BENCH.FEED"

GROUP = "BENCH.FAIR"


class Fixture:
    """One JAM area of the given size, as the bench's server expects its fixture; with
    feed_messages, a second one of that size that only the feed reads."""

    def __init__(self, work, mkbase, messages, feed_messages=0):
        self.work = work
        base = os.path.join(work, "bases", "fair")
        os.makedirs(os.path.dirname(base), exist_ok=True)
        bench.run_checked([mkbase, "jam", base, "--generate", str(messages), "--seed", "11"])
        self.areas_bbs = os.path.join(work, "areas.bbs")
        lines = f"Fairness bench ! Sysop\n!{base} {GROUP} 2:5020/1\n"
        if feed_messages:
            fed = os.path.join(work, "bases", "fed")
            bench.run_checked([mkbase, "jam", fed, "--generate", str(feed_messages), "--seed", "12"])
            lines += f"!{fed} {FEED_GROUP} 2:5020/1\n"
        with open(self.areas_bbs, "w") as f:
            f.write(lines)


def read_reply(sock, buffer):
    """Reads one multi-line reply (or one status line when it is not 2xx with lines);
    gives the rest of the buffer."""
    while b"\r\n" not in buffer:
        buffer += recv_some(sock)
    status, _, rest = bytes(buffer).partition(b"\r\n")
    if status[:3] not in (b"220", b"224"):
        return rest
    end = rest.find(b"\r\n.\r\n")
    searched = 0
    while end < 0 and not rest.startswith(b".\r\n"):
        searched = max(0, len(rest) - 4)
        rest += recv_some(sock)
        end = rest.find(b"\r\n.\r\n", searched)
    return rest[3:] if rest.startswith(b".\r\n") else rest[end + 5:]


def recv_some(sock):
    data = sock.recv(1 << 20)
    if not data:
        raise ConnectionError("server closed")
    return data


SHORT_SPAN = 50


def reader(port, seconds, rounds, article, span=None, messages=0):
    """Loops rounds of an XOVER (the whole group, or span lines further on each round within
    the group's messages) and one ARTICLE, timing each after an untimed first one."""
    with socket.create_connection(("127.0.0.1", port)) as sock:
        sock.settimeout(120)
        buffer = b""
        while b"\r\n" not in buffer:
            buffer += recv_some(sock)
        buffer = buffer.partition(b"\r\n")[2]
        sock.sendall(f"GROUP {GROUP}\r\n".encode())
        while b"\r\n" not in buffer:
            buffer += recv_some(sock)
        buffer = buffer.partition(b"\r\n")[2]
        first = article
        deadline = None
        # One round untimed: the first reads the area's texts once for the server's kept data.
        while deadline is None or time.monotonic() < deadline:
            xover = "1-999999" if span is None else f"{first}-{first + span - 1}"
            start = time.monotonic()
            sock.sendall(f"XOVER {xover}\r\nARTICLE {article}\r\n".encode())
            buffer = read_reply(sock, buffer)
            buffer = read_reply(sock, buffer)
            if deadline is None:
                deadline = time.monotonic() + seconds
            else:
                rounds.append(time.monotonic() - start)
            if span is not None:
                first = first + span if first + 2 * span <= messages else 1


def stalled_peer(port):
    """A peer with a small receive buffer that asks for much and never reads."""
    sock = socket.socket()
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.connect(("127.0.0.1", port))
    sock.sendall(f"GROUP {GROUP}\r\n".encode() + b"XOVER 1-999999\r\n" * 20)
    return sock


class FeedPeerProcess:
    """The fake news server in a process of its own, so that it takes no time of the readers
    threads; it counts the articles it took."""

    def __init__(self):
        self.taken = multiprocessing.Value("l", 0)
        self.port = multiprocessing.Value("i", 0)
        self.stop_event = multiprocessing.Event()
        self.process = multiprocessing.Process(target=self._serve, daemon=True)

    def _serve(self):
        peer = FakeNewsPeer(streaming=True, keep_articles=False, on_take=self._took, take_none=True)
        peer.start()
        self.port.value = peer.port
        self.stop_event.wait()
        peer.stop()

    def _took(self):
        with self.taken.get_lock():
            self.taken.value += 1

    def start(self):
        self.process.start()
        deadline = time.monotonic() + 30
        while self.port.value == 0:
            if time.monotonic() > deadline:
                raise SystemExit("the fake news server did not start")
            time.sleep(0.01)
        return self.port.value

    def taken_count(self):
        return self.taken.value

    def stop(self):
        self.stop_event.set()
        self.process.join(10)


def reader_process(number, port, seconds, span, messages, results):
    rounds = []
    reader(port, seconds, rounds, 1 + number * 7, span, messages)
    results.put((number, rounds))


def phase(port, readers, seconds, span=None, messages=0, peer=None):
    """The readers at once, each a process of its own: threads of one interpreter take turns
    at its lock, which would count the readers' own waits as the server's unfairness."""
    fed_before = peer.taken_count() if peer else 0
    results = multiprocessing.Queue()
    processes = [multiprocessing.Process(target=reader_process, args=(i, port, seconds, span, messages, results))
                 for i in range(readers)]
    for p in processes:
        p.start()
    rounds = [[] for _ in range(readers)]
    for _ in range(readers):
        number, taken = results.get(timeout=seconds + 300)
        rounds[number] = taken
    for p in processes:
        p.join()
    every = [r for per in rounds for r in per]
    counts = [len(per) for per in rounds]
    return {
        "readers": readers,
        "rounds": len(every),
        "rate": len(every) / seconds,
        "median_s": statistics.median(every) if every else None,
        "worst_s": max(every) if every else None,
        "counts": counts,
        "fed": (peer.taken_count() - fed_before) if peer else None,
    }


def measure(build_dir, seconds=20, messages=20000, feed_messages=0):
    """The four phases on a fresh fixture, with a feed when feed_messages; gives their
    figures and the target ratios."""
    with tempfile.TemporaryDirectory(prefix="drav-fair-") as work:
        fixture = Fixture(work, bench.tool(build_dir, "mkbase"), messages, feed_messages)
        settings = "AllowAddrMask=*\nDenyAddrMask=\nUseFQDN=0\n"
        news_peer = None
        if feed_messages:
            news_peer = FeedPeerProcess()
            settings += f"FidoAddress=2:5020/1\nFeedTo=127.0.0.1:{news_peer.start()}\nFeedScanSeconds=1\n"
        server = bench.Server(bench.tool(build_dir, "dravd"), fixture, settings=settings)
        server.start()
        try:
            eight = phase(server.port, 8, seconds, peer=news_peer)
            seven = phase(server.port, 7, seconds, peer=news_peer)
            peer = stalled_peer(server.port)
            try:
                seven_stalled = phase(server.port, 7, seconds, peer=news_peer)
            finally:
                peer.close()
            short = phase(server.port, 8, seconds, SHORT_SPAN, messages, news_peer)
        finally:
            server.stop()
            if news_peer:
                news_peer.stop()
    mean = statistics.mean(eight["counts"])
    # A phase too short for a counted round (a slow build) gives no ratios, and no target is met.
    result = {
        "eight": eight,
        "seven": seven,
        "seven_with_stalled_peer": seven_stalled,
        "short": short,
        "short_worst_over_median": short["worst_s"] / short["median_s"] if short["median_s"] else float("inf"),
        "worst_over_median": eight["worst_s"] / eight["median_s"] if eight["median_s"] else float("inf"),
        "fewest_over_mean": min(eight["counts"]) / mean if mean else 0.0,
        "stalled_rate_change": seven_stalled["rate"] / seven["rate"] - 1 if seven["rate"] else float("inf"),
    }
    result["met"] = (result["worst_over_median"] <= 3 and result["fewest_over_mean"] >= 0.5
                     and abs(result["stalled_rate_change"]) < 0.10 and result["short_worst_over_median"] <= 3)
    return result


def report(result):
    eight, seven, stalled = result["eight"], result["seven"], result["seven_with_stalled_peer"]
    median_ms = (eight["median_s"] or 0) * 1000
    worst_ms = (eight["worst_s"] or 0) * 1000
    print(f"eight readers: {eight['rounds']} rounds, median {median_ms:.0f} ms, "
          f"worst {worst_ms:.0f} ms (x{result['worst_over_median']:.2f}, target <= 3), "
          f"counts {eight['counts']} (fewest/mean {result['fewest_over_mean']:.2f}, target >= 0.5)")
    print(f"seven readers: {seven['rate']:.2f} rounds/s; with a stalled peer {stalled['rate']:.2f} rounds/s "
          f"({result['stalled_rate_change'] * 100:+.1f} %, target within 10 %)")
    short = result["short"]
    print(f"short rounds, eight readers: {short['rounds']} rounds, median {(short['median_s'] or 0) * 1000:.1f} ms, "
          f"worst {(short['worst_s'] or 0) * 1000:.1f} ms (x{result['short_worst_over_median']:.2f}, target <= 3)")
    if eight["fed"] is not None:
        print(f"articles sent by the feed meanwhile: {eight['fed']} with eight readers, {seven['fed']} with seven, "
              f"{stalled['fed']} with seven and the stalled peer")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(bench.TOP, "build-bench"))
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--messages", type=int, default=20000)
    parser.add_argument("--feed", action="store_true", help="run a feed to a fake news server meanwhile")
    parser.add_argument("--feed-messages", type=int, default=20000)
    parser.add_argument("--json")
    args = parser.parse_args()
    result = measure(args.build, args.seconds, args.messages, args.feed_messages if args.feed else 0)
    report(result)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f, indent=2)
    return 0 if result["met"] else 1


if __name__ == "__main__":
    sys.exit(main())
