#!/usr/bin/env python3
# The feeds between DRAV and INN timed: messages crashmail tosses until nnrpd serves every one
# of them, and posts to nnrpd until DRAV has written each as a packet, on the INN test peer.
"""Usage: python3 bench/inn_feed.py [--build-dir DIR] [--no-build] [--messages N] [--posts N]
                                    [--json FILE]

Sets up the end-to-end test's node, INN from the README's lines (tests/e2e/test_inn_feeds.py,
FeedScanSeconds=1) and a Release dravd, then:
- out: tosses --messages messages (default 2000) into two areas with crashmail in one toss and
  times from the end of the toss until nnrpd serves every one of them, and counts those served
  twice or not at all;
- in: posts --posts articles (default 200) to nnrpd and times from the first post until dravd
  has written a packet for each, fed by INN's innfeed.
Needs INN unpacked by scripts/deps.sh and root or the news user, as the test does. No target:
the figures are printed and written as JSON when asked.
"""

import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bench_support as bench  # noqa: E402

E2E_DIR = os.path.join(bench.TOP, "tests", "e2e")


def measure_out(gate, feeds, messages):
    start = time.monotonic()
    subjects = gate.toss({tag: messages // len(feeds.GROUPS) for tag in feeds.GROUPS})
    toss_seconds = time.monotonic() - start
    seconds = gate.wait_on_inn(subjects, "every tossed message on INN", timeout=max(60.0, messages / 10))
    seen, _, _ = gate.inn_articles()
    return {"messages": len(subjects), "toss_seconds": round(toss_seconds, 3), "seconds": round(seconds, 3),
            "per_second": round(len(subjects) / seconds, 1),
            "twice": sum(1 for s in subjects if seen[s] > 1), "lost": sum(1 for s in subjects if not seen[s])}


def measure_in(gate, e2e, posts):
    start = time.monotonic()
    with gate.inn.reader() as reader:
        for number in range(posts):
            reply = reader.post([b"From: Reader <reader@example.net>", b"Newsgroups: fido.ru.test",
                                 b"Subject: bench post %d" % number,
                                 b"Message-ID: <bench.%d.%d@reader.example.net>" % (number, time.time_ns()),
                                 b"", b"a post fed to DRAV"])
            if not reply.startswith("240"):
                raise SystemExit("nnrpd refused a post: " + reply)
    posted = time.monotonic() - start

    def packets():
        return len([n for n in os.listdir(gate.test.inbound) if n.endswith(".pkt")])
    e2e.wait_until(lambda: packets() >= posts, timeout=max(60.0, posts / 5), what="a packet for every post")
    seconds = time.monotonic() - start
    return {"posts": posts, "post_seconds": round(posted, 3), "seconds": round(seconds, 3),
            "per_second": round(posts / seconds, 1), "packets": packets()}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default=os.path.join(bench.TOP, "build-bench"))
    parser.add_argument("--no-build", action="store_true", help="use the build directory as it is")
    parser.add_argument("--messages", type=int, default=2000)
    parser.add_argument("--posts", type=int, default=200)
    parser.add_argument("--json", help="write the results to this file")
    args = parser.parse_args()
    if not args.no_build:
        bench.build(args.build_dir, os.cpu_count())
    os.environ["DRAV_BUILD_DIR"] = os.path.abspath(args.build_dir)
    sys.path.insert(0, E2E_DIR)
    import drav_e2e as e2e
    import inn_peer
    import test_inn_feeds as feeds
    reason = inn_peer.missing_reason()
    if reason:
        raise SystemExit(reason)
    with e2e.Node() as node:
        gate = feeds.Gate(node)
        with gate.inn:
            gate.start_inn()
            gate.start_dravd()
            try:
                results = {"out": measure_out(gate, feeds, args.messages), "in": measure_in(gate, e2e, args.posts)}
            finally:
                gate.server.stop()
                gate.tap.stop()
    out, came = results["out"], results["in"]
    print(f"DRAV to INN: {out['messages']} messages tossed in {out['toss_seconds']:.2f} s, all on nnrpd "
          f"{out['seconds']:.2f} s later ({out['per_second']:.0f} a second); twice {out['twice']}, lost {out['lost']}")
    print(f"INN to DRAV: {came['posts']} posts to nnrpd in {came['post_seconds']:.2f} s, a packet for each "
          f"{came['seconds']:.2f} s after the first ({came['per_second']:.0f} a second)")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
