# The load phase of the reliability suite: eight newsreaders at once running a random mix
# of reading commands and posts against the large areas, while a ninth and a tenth knock.
import random
import threading
import time

from drav_e2e import Closed, FramingError, NewsReader
from reliability_checks import (check, check_article, check_group, check_list, check_list_newsgroups,
                                check_xhdr_subject, check_xover)
from reliability_node import session

MULTI = (215, 220, 221, 224)
MIB = 1 << 20


class PostLedger:
    """Every post tried: its token, the area, and the code it got."""

    def __init__(self):
        self.lock = threading.Lock()
        self.entries = []  # (token, tag, code)

    def record(self, token, tag, code):
        with self.lock:
            self.entries.append((token, tag, code))

    def tokens(self, code):
        with self.lock:
            return [(t, tag) for t, tag, c in self.entries if c == code]


def article_lines(tag, token, body_lines, oversize=False):
    lines = [
        "From: \"Load Tester\" <load@example.org>",
        "Newsgroups: " + tag,
        "Subject: " + token,
        "",
    ] + body_lines
    if oversize:
        lines += ["x" * 1000] * (MIB // 1000 + 64)
    return lines


def send_article(client, lines):
    """Writes the lines dot-stuffed, then the terminator; gives the final reply code."""
    data = b"".join((b"." + l.encode() if l.startswith(".") else l.encode()) + b"\r\n" for l in lines)
    client.send(data + b".\r\n")
    return client.status()[0]


def post(client, ledger, tag, token, oversize=False):
    code, text = client.ask("POST")[:2]
    check(code == 340, "POST answered %d %r", code, text)
    body = ["Load line one for " + token, ".leading dot stays one dot", "..two dots", "", "end"]
    final = send_article(client, article_lines(tag, token, body, oversize))
    check(final in (240, 441), "article answered %d", final)
    ledger.record(token, tag, final)
    return final


class Reader:
    """One newsreader of the load; every reply is checked before the next command."""

    def __init__(self, number, node, areas, listed, ledger, stats, deadline, rng, sanitized):
        self.number, self.node, self.areas, self.listed = number, node, areas, listed
        self.ledger, self.stats, self.deadline, self.rng = ledger, stats, deadline, rng
        self.max_span = 1500 if sanitized else 4000
        self.area = None
        self.current = 0
        self.posts = 0
        self.oversize_left = 1 if number < 2 else 0
        self.greeted = threading.Event()
        self.held = False

    def run(self):
        try:
            client = session(self.node, timeout=120)
            self.greeted.set()
            check(client.greeting[0] == 200, "reader greeted %r", client.greeting)
            with client:
                while time.monotonic() < self.deadline:
                    self.step(client)
                code = client.ask("QUIT")[0]
                check(code == 205, "QUIT answered %d", code)
                self.held = True
        except (FramingError, Closed, TimeoutError, OSError, ValueError) as err:
            self.greeted.set()
            kind = "hangs" if isinstance(err, TimeoutError) and self.node.alive() else None
            if kind:
                self.stats.add(kind)
            self.stats.fail("load reader %d" % self.number, "%s: %s" % (type(err).__name__, err))

    def step(self, client):
        rng = self.rng
        op = rng.choices(["LIST", "LIST NEWSGROUPS", "GROUP", "XOVER", "XHDR", "ARTICLE", "NEXT", "POST",
                          "PIPELINE"], [2, 1, 4, 6, 4, 10, 6, 1, 2])[0]
        if op not in ("LIST", "LIST NEWSGROUPS", "GROUP") and self.area is None:
            op = "GROUP"
        self.stats.add("load commands")
        if op == "LIST":
            code, _text, lines = client.ask("LIST", MULTI)
            check(code == 215, "LIST answered %d", code)
            check_list(lines, self.listed, "y")
        elif op == "LIST NEWSGROUPS":
            code, _text, lines = client.ask("LIST NEWSGROUPS", MULTI)
            check(code == 215, "LIST NEWSGROUPS answered %d", code)
            check_list_newsgroups(lines, self.listed)
        elif op == "GROUP":
            self.area = rng.choice(self.areas)
            code, text, _ = client.ask("group " + self.area.tag.lower())
            check(code == 211, "GROUP answered %d", code)
            check_group(text, self.area)
            # GROUP makes the first article current.
            self.current = min(self.area.present, default=0)
        elif op == "XOVER":
            first, last = self.span()
            code, _text, lines = client.ask("XOVER %d-%d" % (first, last), MULTI)
            check(code == 224, "XOVER answered %d", code)
            check_xover(lines, self.area, first, last)
            self.stats.add("overview lines", len(lines))
        elif op == "XHDR":
            first, last = self.span()
            code, _text, lines = client.ask("XHDR subject %d-%d" % (first, last), MULTI)
            check(code == 221, "XHDR answered %d", code)
            check_xhdr_subject(lines, self.area, first, last)
        elif op == "ARTICLE":
            number = rng.randint(1, self.area.count)
            self.article(client, "ARTICLE %d" % number, number)
        elif op == "NEXT":
            self.next(client)
        elif op == "PIPELINE":
            self.pipeline(client)
        elif op == "POST":
            self.posts += 1
            token = "rel-%d-%d-%08x" % (self.number, self.posts, rng.getrandbits(32))
            oversize = self.oversize_left > 0 and rng.random() < 0.5
            self.oversize_left -= oversize
            final = post(client, self.ledger, self.area.tag, token, oversize)
            check(final == (441 if oversize else 240), "post of %s answered %d", token, final)

    def pipeline(self, client):
        """Many commands in one write, as newsreaders send them: the replies come whole and
        in order."""
        numbers = [self.rng.randint(1, self.area.count) for _ in range(self.rng.randint(10, 60))]
        first, last = self.span()
        commands = ["ARTICLE %d" % n for n in numbers] + ["XOVER %d-%d" % (first, last), "NEXT"]
        client.send("".join(c + "\r\n" for c in commands))
        for number in numbers:
            code, text = client.status()
            if self.area.messages.get(number) is None:
                check(code == 423, "pipelined ARTICLE %d of a missing message answered %d", number, code)
                continue
            check(code == 220, "pipelined ARTICLE %d answered %d", number, code)
            check_article(text, client.block(), self.area, number)
        code = client.status()[0]
        check(code == 224, "pipelined XOVER answered %d", code)
        check_xover(client.block(), self.area, first, last)
        self.current = numbers[-1]
        code, text = client.status()
        following = [n for n in self.area.present if n > self.current][:1]
        check(code == (223 if following else 421), "pipelined NEXT answered %d", code)
        self.current = following[0] if following else self.current
        self.stats.add("load commands", len(commands) - 1)

    def span(self):
        count = self.area.count
        if self.rng.random() < 0.05:
            return 1, count
        first = self.rng.randint(1, max(1, count))
        return first, first + self.rng.randint(0, self.max_span)

    def article(self, client, command, number):
        code, text = client.ask(command)[:2]
        self.current = number
        if self.area.messages.get(number) is None:
            check(code == 423, "%s of a missing message answered %d", command, code)
            if code == 220:
                client.block()
            return
        check(code == 220, "%s answered %d %r", command, code, text)
        check_article(text, client.block(), self.area, number)

    def next(self, client):
        code, text = client.ask("NEXT")[:2]
        if self.current == 0:
            check(code == 420, "NEXT without an article answered %d", code)
            return
        following = [n for n in self.area.present if n > self.current][:1]
        if not following:
            check(code == 421, "NEXT at the end answered %d", code)
            return
        check(code == 223 and text.startswith(b"%d <" % following[0]),
              "NEXT after %d answered %d %r", self.current, code, text)
        self.current = following[0]
        if self.rng.random() < 0.5:
            self.article(client, "ARTICLE", self.current)


def churn(node, stats, deadline, rounds=60):
    """Short connections while the eight are busy, a ninth and a tenth at least: each one is
    refused with 400 at once."""
    for round_no in range(rounds):
        if round_no >= 2 and time.monotonic() > deadline - 5:
            return
        knock_once(node)
        stats.add("extra connections refused")


def knock_once(node):
    with NewsReader(node.port, timeout=30) as extra:
        code, text = extra.status()
        check(code == 400 and text == b"too many connections, try again later",
              "an extra connection got %d %r", code, text)
        check(extra.at_eof(time.monotonic() + 30), "an extra connection was left open")


def burst(node, stats, count=40):
    """Many connections at the same moment while the eight are busy: each gets 400 and is
    closed, none waits."""
    clients = []
    try:
        for _ in range(count):
            clients.append(NewsReader(node.port, timeout=30))
        for extra in clients:
            code, text = extra.status()
            check(code == 400, "a connection of a burst got %d %r", code, text)
            check(extra.at_eof(time.monotonic() + 30), "a connection of a burst was left open")
            stats.add("extra connections refused")
    finally:
        for extra in clients:
            extra.close()


def post_burst(node, areas, ledger, stats, posters=8, each=3):
    """Eight newsreaders post at the same moment, several articles each: every post gets its
    own packet, although their names come from the same second."""
    gate = threading.Barrier(posters)
    errors = []

    def poster(number):
        try:
            with session(node) as c:
                gate.wait(60)
                for i in range(each):
                    area = areas[(number + i) % len(areas)]
                    final = post(c, ledger, area.tag, "rel-burst-%d-%d" % (number, i))
                    check(final == 240, "a post of the burst answered %d", final)
        except (FramingError, Closed, TimeoutError, OSError, threading.BrokenBarrierError) as err:
            errors.append("%s: %s" % (type(err).__name__, err))

    threads = [threading.Thread(target=poster, args=(n,), daemon=True) for n in range(posters)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(300)
    check(not errors, "post burst: %s", "; ".join(errors[:3]))
    stats.add("faults survived")


def run_load(node, areas, listed, ledger, stats, seconds, sanitized, seed=6):
    """Runs eight readers for the given time; gives the number of readers that held."""
    deadline = time.monotonic() + seconds
    master = random.Random(seed)
    readers = [Reader(i, node, areas, listed, ledger, stats, deadline, random.Random(master.getrandbits(64)),
                      sanitized) for i in range(8)]
    threads = [threading.Thread(target=r.run, daemon=True) for r in readers]
    for t in threads:
        t.start()
    try:
        for r in readers:
            check(r.greeted.wait(120), "reader %d got no greeting", r.number)
        if time.monotonic() < deadline - 10:
            burst(node, stats)
        churn(node, stats, deadline)
    except (FramingError, Closed, TimeoutError, OSError) as err:
        stats.fail("extra connections", "%s: %s" % (type(err).__name__, err))
    for t in threads:
        t.join(seconds + 300)
        if t.is_alive():
            stats.add("hangs")
            stats.fail("load", "a reader never finished")
    try:
        post_burst(node, areas, ledger, stats)
    except (FramingError, Closed, TimeoutError, OSError) as err:
        stats.fail("post burst", "%s: %s" % (type(err).__name__, err))
    return sum(r.held for r in readers)
