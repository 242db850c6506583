#!/usr/bin/env python3
# The memory figure of idle connections: dravd's resident size with 1,000 readers connected
# and silent after one command each, beside its size with one, and the cost per connection.
"""Usage: python3 bench/idle_connections.py [--build DIR] [--connections N] [--json FILE]

dravd runs with Slots=1024 and ConnectionsPerAddress=0 on a small JAM area. One reader
connects first and sends DATE; then N readers connect, each sends DATE and reads its
reply, and all stay open and silent. The resident set size (VmRSS) is read before and after;
the difference over N is the memory one idle connection costs. Every reader must have been
greeted and answered, or the figure is not given. A benchmark, not a test: nothing fails on
the figure.
"""

import argparse
import json
import os
import resource
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bench_support as bench  # noqa: E402

GROUP = "BENCH.IDLE"
KB = 1024


class Fixture:
    """One small JAM area, as the bench's server expects its fixture."""

    def __init__(self, work, mkbase):
        self.work = work
        base = os.path.join(work, "bases", "idle")
        os.makedirs(os.path.dirname(base), exist_ok=True)
        bench.run_checked([mkbase, "jam", base, "--generate", "100", "--seed", "5"])
        self.areas_bbs = os.path.join(work, "areas.bbs")
        with open(self.areas_bbs, "w") as f:
            f.write(f"Idle connections bench ! Sysop\n!{base} {GROUP} 2:5020/1\n")


def resident_bytes(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * KB
    return 0


def open_files_limit(pid):
    with open(f"/proc/{pid}/limits") as f:
        for line in f:
            if line.startswith("Max open files"):
                return int(line.split()[3])
    return 0


def read_line(sock, deadline):
    data = b""
    while not data.endswith(b"\r\n"):
        sock.settimeout(max(0.1, deadline - time.monotonic()))
        got = sock.recv(512)
        if not got:
            raise ConnectionError("server closed")
        data += got
    return data


def connect_reader(port, deadline):
    """A reader greeted and answered once, left open."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    if not read_line(sock, deadline)[:3] in (b"200", b"201"):
        raise ConnectionError("not greeted")
    sock.sendall(b"DATE\r\n")
    if not read_line(sock, deadline).startswith(b"111 "):
        raise ConnectionError("DATE not answered")
    return sock


def settle(pid):
    """The resident size once it stays the same for a moment (freed pages go back lazily)."""
    last = resident_bytes(pid)
    for _ in range(20):
        time.sleep(0.05)
        now = resident_bytes(pid)
        if now == last:
            return now
        last = now
    return last


def measure(build_dir, connections=1000):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < connections + 64:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, connections + 64), hard))
    with tempfile.TemporaryDirectory(prefix="drav-idle-") as work:
        fixture = Fixture(work, bench.tool(build_dir, "mkbase"))
        server = bench.Server(bench.tool(build_dir, "dravd"), fixture,
                              settings="Slots=1024\nUseFQDN=0\nIdleTimeout=0\n")
        server.start()
        readers = []
        try:
            pid = server.proc.pid
            deadline = time.monotonic() + 120
            readers.append(connect_reader(server.port, deadline))
            before = settle(pid)
            for _ in range(connections):
                readers.append(connect_reader(server.port, deadline))
            after = settle(pid)
            limit = open_files_limit(pid)
        finally:
            for sock in readers:
                sock.close()
            server.stop()
    return {
        "connections": connections,
        "rss_one_bytes": before,
        "rss_all_bytes": after,
        "per_connection_bytes": (after - before) / connections,
        "open_files_limit": limit,
    }


def report(result):
    print(f"idle connections: RSS {result['rss_one_bytes'] / bench.MB:.1f} MB with one reader, "
          f"{result['rss_all_bytes'] / bench.MB:.1f} MB with {result['connections']} more "
          f"({result['per_connection_bytes'] / KB:.1f} KB each); "
          f"dravd's open files limit {result['open_files_limit']}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(bench.TOP, "build-bench"))
    parser.add_argument("--connections", type=int, default=1000)
    parser.add_argument("--json")
    args = parser.parse_args()
    result = measure(os.path.abspath(args.build), args.connections)
    report(result)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
