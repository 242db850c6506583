# Slow and broken peers for the reliability suite: a reader that stops reading, resets,
# half-closed connections, a line of megabytes, random bytes, and SIGHUP or SIGTERM while
# a multi-line reply goes out.
import random
import signal
import socket
import time

from drav_e2e import Closed, NewsReader
from reliability_checks import check, check_list, run_steps
from reliability_nntp import check_overview
from reliability_node import session, wait_for

MULTI = (215, 220, 221, 224, 231)


def all_slots_free(node, deadline=60):
    """Eight connections at once are all greeted with a slot (none left over from a fault)."""
    def eight_served():
        clients = []
        try:
            for _ in range(8):
                c = NewsReader(node.port, timeout=30)
                clients.append(c)
                if c.status()[0] not in (200, 201):
                    return False
            return True
        except (Closed, OSError):
            return False
        finally:
            for c in clients:
                c.close()
    wait_for(eight_served, deadline, "eight free slots")


def served(node, area, timeout=60):
    """A fresh connection is served at once: LIST, GROUP and XOVER of a few articles."""
    with session(node, timeout=timeout) as c:
        code = c.ask("GROUP " + area.tag)[0]
        check(code == 211, "GROUP answered %d", code)
        code, _t, lines = c.ask("XOVER 1-20", MULTI)
        check(code == 224 and len(lines) == min(20, area.count), "XOVER 1-20 gave %d lines", len(lines or []))
        code = c.ask("QUIT")[0]
        check(code == 205, "QUIT answered %d", code)


def read_replies_to_eof(client, deadline):
    """Reads replies until the server closes; every reply is checked; gives the codes."""
    codes = []
    while True:
        try:
            code, _text = client.status(deadline)
        except Closed:
            return codes
        codes.append(code)
        if code in MULTI:
            try:
                client.block(deadline)
            except Closed:
                return codes


def stalled_reader(node, area, stats, sanitized):
    """A reader that stops reading in the middle of large XOVER replies: the others are still
    served and the server's memory grows by about one reply, not by all that is asked."""
    with session(node) as probe:
        probe.ask("GROUP " + area.tag)
        probe.command("XOVER 1-%d" % area.count)
        start = time.monotonic()
        probe.status()
        reply_bytes = sum(len(l) + 2 for l in probe.block()) + 3
        stats.add("large reply seconds", time.monotonic() - start)
    with open("/proc/sys/net/ipv4/tcp_wmem") as f:
        kernel_buffer = int(f.read().split()[2])
    replies = kernel_buffer // reply_bytes + 3
    base_rss = node.rss_kib()
    stalled = NewsReader(node.port, timeout=60, rcvbuf=4096)
    stalled.greet()
    stalled.command("GROUP " + area.tag)
    stalled.send(("XOVER 1-%d\r\n" % area.count) * replies)
    peak = base_rss
    for _ in range(5):
        served(node, area)
        peak = max(peak, node.rss_kib())
    growth = (peak - base_rss) * 1024
    limit = reply_bytes * (8 if sanitized else 4) + (64 << 20 if sanitized else 24 << 20)
    stats.add("stalled reply growth MiB", growth / (1 << 20))
    check(growth <= limit, "RSS grew by %d bytes while one reader stalled (one reply is %d bytes)",
          growth, reply_bytes)
    # Read at last, the stalled reader gets every reply whole and in order.
    check(stalled.status()[0] == 211, "GROUP of the stalled reader")
    for _ in range(replies):
        code = stalled.status()[0]
        lines = stalled.block()
        check(code == 224 and len(lines) == len(area.present), "a stalled XOVER gave %d lines", len(lines))
    stalled.reset()
    all_slots_free(node)
    stats.add("faults survived")


def resets(node, area, stats, rounds=4):
    """Connections reset (SO_LINGER 0) in the middle of LIST, XOVER, ARTICLE and POST."""
    for _ in range(rounds):
        for command in ("LIST", "XOVER 1-%d" % area.count, "ARTICLE 1"):
            c = session(node)
            c.command("GROUP " + area.tag)
            c.status()
            c.command(command)
            c.status()
            c.reset()
            stats.add("faults survived")
        c = session(node)
        code = c.ask("POST")[0]
        check(code == 340, "POST answered %d", code)
        c.send(b"Newsgroups: " + area.tag.encode() + b"\r\nSubject: reset in the middle\r\n\r\nhalf an art")
        c.reset()
        stats.add("faults survived")
    all_slots_free(node)
    served(node, area)


# Command lines at the edges of their arguments, in a selected group of count articles, with
# the reply each must get ("*" where the line has no article to show).
def edge_commands(count):
    big = "99999999999999999999"
    return [
        ("XOVER 2147483646-2147483647", 224, 0), ("XOVER 2147483647", 224, 0), ("XOVER -2147483648-2", 501, None),
        ("XOVER 1-" + big, 501, None), ("XOVER " + big, 501, None), ("XOVER %d-%d" % (count, count + 5), 224, 1),
        ("XOVER 1-9999999999999999", 224, "*"), ("OVER 2147483647", 423, None),
        ("XOVER 0-0", 224, 0), ("XOVER 3-1", 224, 0), ("XOVER -", 501, None), ("XOVER 1--2", 501, None),
        ("XHDR SUBJECT 2147483640-2147483647", 221, 0), ("XHDR SUBJECT 1-" + big, 501, None),
        ("XHDR SUBJECT %d-2147483647" % count, 221, 1), ("XHDR", 501, None), ("XHDR X-NONE 1-5", 221, 0),
        ("ARTICLE " + big, 423, None), ("ARTICLE -1", 423, None), ("ARTICLE 2147483647", 423, None),
        ("ARTICLE <a@b>", 430, None), ("ARTICLE 1 2", 423, None), ("NEXT", 420, None),
        ("ARTICLE %d" % count, 220, None), ("NEXT", 421, None), ("ARTICLE 5", 220, None), ("NEXT", 223, None),
        ("GROUP " + "G" * 300, 411, None), ("GROUP", 411, None), ("LIST ACTIVE", 215, "*"),
        ("LIST ACTIVE.TIMES", 500, None),
        ("HEAD 1", 221, "*"), ("X" * 5000, 500, None), ("\x00LIST", 215, "*"), ("LISTS\x08", 215, "*"),
        ("LIST\x08\x08\x08\x08\r\nNEWGROUPS", 231, 0),
    ]


def edge_arguments(node, area, stats):
    """Arguments at the edges of the integers and lengths: the right reply, whole."""
    with session(node) as c:
        c.ask("GROUP " + area.tag)
        for line, want, lines_wanted in edge_commands(area.count):
            c.send(line.encode("latin-1") + b"\r\n")
            code, text = c.status()
            check(code == want, "%r answered %d %r, expected %d", line[:60], code, text[:60], want)
            if code in MULTI:
                lines = c.block()
                check(lines_wanted == "*" or len(lines) == lines_wanted or (code == 220 and lines),
                      "%r gave %d lines", line[:60], len(lines))
            stats.add("bad inputs", len(line))
        check(c.ask("QUIT")[0] == 205, "QUIT after the edge cases")
    stats.add("faults survived")


def reset_before_greeting(node, stats, count=30):
    """Peers that reset while their address is still being looked up, before any greeting."""
    for _ in range(count):
        c = NewsReader(node.port, timeout=30)
        c.reset()
        stats.add("faults survived")
    all_slots_free(node)


def half_closed(node, area, stats):
    """Peers that shut down their sending side: before the greeting, after a command, and
    in the middle of an article. The server answers or not, but frees the slot."""
    for script in (b"", b"LIST\r\n", b"GROUP " + area.tag.encode() + b"\r\nXOVER 1-200\r\n",
                   b"POST\r\nSubject: half\r\n\r\nbody"):
        c = NewsReader(node.port, timeout=60)
        c.send(script)
        c.sock.shutdown(socket.SHUT_WR)
        try:
            c.status()
            read_replies_to_eof(c, time.monotonic() + 60)
        except Closed:
            pass
        check(c.at_eof(time.monotonic() + 60), "a half-closed connection was left open")
        c.close()
        stats.add("faults survived")
    all_slots_free(node)


def long_line(node, stats, sanitized, megabytes=8):
    """A command line of megabytes without a line end: answered 500 once it ends, and the
    connection goes on; the server does not keep the line (not measured under the address
    sanitizer, whose quarantine keeps every freed read buffer for a while)."""
    base_rss = node.rss_kib()
    with session(node) as c:
        chunk = b"X" * (1 << 16)
        for _ in range(megabytes * 16):
            c.send(chunk)
        c.send(b"\r\nLIST\r\n")
        code, text = c.status()
        check(code == 500 and text == b"Command not recognized", "the long line got %d %r", code, text)
        check(sanitized or node.rss_kib() - base_rss < megabytes * 1024, "the server kept a line of %d MiB",
              megabytes)
        code = c.status()[0]
        check(code == 215, "LIST after the long line answered %d", code)
        c.block()
        stats.add("bad inputs", megabytes << 20)
    stats.add("faults survived")


def random_bytes(node, area, stats, rng, connections=24):
    """Bytes 0x00 to 0xFF at random, mixed with command words, split at random points; every
    reply is checked, and the connection ends cleanly with QUIT."""
    words = [b"LIST", b"GROUP " + area.tag.encode(), b"XOVER 1-5", b"XHDR SUBJECT 1-3", b"ARTICLE 2",
             b"NEXT", b"LIST NEWSGROUPS", b"NEWGROUPS 900101 000000", b"\x08\x08", b"\r", b"\n", b"\0"]
    for number in range(connections):
        stream = bytearray()
        size = rng.randint(16, 1 << 15)
        while len(stream) < size:
            if number % 2 and rng.random() < 0.3:
                ends = [b"\r\n", b"\n", b"\0", b""]
                stream += rng.choice(ends) + rng.choice(words) + rng.choice(ends)
            else:
                stream += bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 300)))
        for forbidden in (b"POST", b"MODE", b"QUIT"):
            stream = stream.replace(forbidden, b"xxxx").replace(forbidden.lower(), b"xxxx")
        c = session(node)
        pos = 0
        while pos < len(stream):
            step = rng.randint(1, 4096)
            c.send(bytes(stream[pos:pos + step]))
            pos += step
        c.send(b"\r\nQUIT\r\n")
        codes = read_replies_to_eof(c, time.monotonic() + 120)
        c.close()
        check(codes and codes[-1] == 205, "random bytes: the last reply was %r", codes[-1:])
        stats.add("bad inputs", len(stream))
    stats.add("faults survived")
    served(node, area)


def signal_in_reply(node, area, listed, stats):
    """SIGHUP while XOVER, XHDR and LIST replies go out: the connection ends after whole
    lines only, the service opens again and answers as before."""
    for command in ("XOVER 1-%d" % area.count, "XHDR SUBJECT 1-%d" % area.count, "LIST"):
        c = session(node)
        c.ask("GROUP " + area.tag)
        c.command(command)
        code, _text = c.status()
        check(code in (215, 221, 224), "%s answered %d", command, code)
        lines = 0
        for _ in range(20):
            line = c.raw_line()
            if line == b".":
                break
            if command.startswith("XOVER"):
                check_overview(line, 1, area.count)
            lines += 1
        opening = node.hangup()
        try:
            while c.raw_line(time.monotonic() + 60) != b".":
                pass
        except Closed:
            pass
        check(c.at_eof(time.monotonic() + 60), "SIGHUP left a connection open")
        c.close()
        node.wait_open(opening)
        with session(node) as again:
            code, _text, lines = again.ask("LIST", MULTI)
            check(code == 215, "LIST after SIGHUP answered %d", code)
            check_list(lines, listed, "y")
        stats.add("faults survived")


def restart_in_post_and_pause(node, area, stats):
    """SIGHUP while an article is half sent and right after a MODE READER: nothing is
    posted, and the next connection on that slot starts with a command and gets only its own
    replies."""
    before = node.packets()
    poster = session(node)
    check(poster.ask("POST")[0] == 340, "POST before SIGHUP")
    poster.send(b"Newsgroups: " + area.tag.encode() + b"\r\nSubject: cut by SIGHUP\r\n\r\nhalf")
    pausing = session(node)
    pausing.command("MODE READER")
    node.wait_open(node.hangup())
    for c in (poster, pausing):
        try:
            while True:
                c.raw_line(time.monotonic() + 30)
        except Closed:
            pass
        c.close()
    for _ in range(2):
        with session(node) as c:
            c.command("GROUP " + area.tag)
            code, text = c.status()
            check(code == 211, "after SIGHUP in a POST the first reply was %d %r", code, text)
            c.command("QUIT")
            code, text = c.status()
            check(code == 205, "after SIGHUP QUIT answered %d %r", code, text)
            check(c.at_eof(time.monotonic() + 30), "QUIT left the connection open")
    check(node.packets() == before, "an article cut by SIGHUP left %r", node.packets())
    stats.add("faults survived", 2)


def hangup_storm(node, area, listed, stats, count=6):
    """SIGHUP after SIGHUP, each one inside the pause of the one before: the service opens
    once at the end and serves as before."""
    before = node.openings()
    for _ in range(count):
        node.server.signal(signal.SIGHUP)
    node.wait_open(before + 1)
    with session(node) as c:
        code, _text, lines = c.ask("LIST", MULTI)
        check(code == 215, "LIST after a SIGHUP storm answered %d", code)
        check_list(lines, listed, "y")
    served(node, area)
    stats.add("faults survived")


def stop_in_reply(node, area):
    """SIGTERM while a large XOVER goes out: dravd ends cleanly (status 0)."""
    c = session(node)
    c.ask("GROUP " + area.tag)
    c.command("XOVER 1-%d" % area.count)
    c.status()
    c.raw_line()
    status = node.stop()
    c.close()
    return status


def run_peers(node, area, listed, stats, sanitized, seed=7):
    rng = random.Random(seed)
    return run_steps(node, stats, (
        ("stalled reader", lambda: stalled_reader(node, area, stats, sanitized)),
        ("resets", lambda: resets(node, area, stats)),
        ("edge arguments", lambda: edge_arguments(node, area, stats)),
        ("reset before the greeting", lambda: reset_before_greeting(node, stats)),
        ("half-closed", lambda: half_closed(node, area, stats)),
        ("long line", lambda: long_line(node, stats, sanitized)),
        ("random bytes", lambda: random_bytes(node, area, stats, rng)),
        ("SIGHUP in replies", lambda: signal_in_reply(node, area, listed, stats)),
        ("SIGHUP in a post", lambda: restart_in_post_and_pause(node, area, stats)),
        ("SIGHUP storm", lambda: hangup_storm(node, area, listed, stats))))
