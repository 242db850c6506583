# What the reliability suite expects of each reply (against the stored bases) and the
# tallies it prints at its end.
import re
import threading

from reliability_bases import article_body, base_exists, header_text, served_subject, served_text, stored_messages
from drav_e2e import Closed, FramingError
from reliability_nntp import check_overview, split_article

MESSAGE_ID = re.compile(rb"^<[^<>\s]*>$")


class Area:
    """One served area and what its base holds, read from the files themselves."""

    def __init__(self, tag, kind, base):
        self.tag, self.kind, self.base = tag, kind, base
        self.reload()

    def reload(self):
        self.readable = base_exists(self.kind, self.base)
        self.messages = stored_messages(self.kind, self.base)
        self.count = len(self.messages)
        self.present = [n for n, m in self.messages.items() if m is not None]


def check(condition, text, *args):
    if not condition:
        raise FramingError(text % args if args else text)


def check_list(lines, areas, flag):
    """LIST: one line per area whose base can be read, in areas.bbs order, with its count, 1
    and the post flag."""
    areas = [a for a in areas if a.readable]
    check(len(lines) == len(areas), "LIST gave %d lines for %d areas", len(lines), len(areas))
    for line, area in zip(lines, areas):
        want = ("%s %d 1 %s" % (area.tag, area.count, flag)).encode()
        check(line == want, "LIST line %r, expected %r", line, want)


def check_list_newsgroups(lines, areas):
    """LIST NEWSGROUPS: every area whose base can be read, its tag and the tag in lower case."""
    want = [b"%s\t%s" % (a.tag.encode(), a.tag.lower().encode()) for a in areas if a.readable]
    check(lines == want, "LIST NEWSGROUPS gave %d lines for %d readable areas", len(lines), len(want))


def check_group(text, area):
    if area.count > 0:
        want = "%d 1 %d %s" % (area.count, area.count, area.tag)
    else:
        want = "0 0 0 %s" % area.tag
    check(text == want.encode(), "GROUP answered %r, expected %r", text, want)


def check_xover(lines, area, first, last):
    """Every existing article of the range once, in order, with its stored subject and sender."""
    want = [n for n in area.present if first <= n <= last]
    got = []
    for line in lines:
        fields = check_overview(line, first, last)
        number = int(fields[0])
        got.append(number)
        stored = area.messages.get(number)
        check(stored is not None, "XOVER gave article %d, which the base does not hold", number)
        check(header_text(fields[1], overview=True) == served_subject(stored.subject, overview=True),
              "XOVER %d subject %r, stored %r", number, fields[1], stored.subject)
        check(served_text(stored.sender, overview=True) in (header_text(fields[2], overview=True) or ""),
              "XOVER %d from %r lacks the sender %r", number, fields[2], stored.sender)
        check(MESSAGE_ID.match(fields[4]), "XOVER %d Message-ID %r", number, fields[4])
    check(got == want, "XOVER %d-%d gave %d lines for %d articles", first, last, len(got), len(want))


def check_xhdr_subject(lines, area, first, last):
    want = [n for n in area.present if first <= n <= last]
    got = []
    for line in lines:
        number, sep, value = line.partition(b" ")
        check(sep and number.isdigit(), "XHDR line %r", line[:80])
        n = int(number)
        got.append(n)
        stored = area.messages.get(n)
        check(stored is not None and header_text(value, overview=True) == served_subject(stored.subject, overview=True),
              "XHDR SUBJECT %d gave %r", n, value)
    check(got == want, "XHDR SUBJECT %d-%d gave %d lines for %d articles", first, last, len(got), len(want))


def check_article(status_text, lines, area, number):
    check(status_text.startswith(b"%d <" % number) and
          status_text.endswith(b"> article retrieved - head and body follow"),
          "ARTICLE %d answered %r", number, status_text)
    head, body = split_article(lines)
    stored = area.messages[number]
    check(header_text(head.get("Subject", b"")) == served_subject(stored.subject),
          "ARTICLE %d Subject %r, stored %r", number, head.get("Subject"), stored.subject)
    check(head.get("Newsgroups") == area.tag.encode(), "ARTICLE %d Newsgroups %r", number, head.get("Newsgroups"))
    check(MESSAGE_ID.match(head.get("Message-ID", b"")), "ARTICLE %d Message-ID", number)
    check(head.get("Lines") == str(len(body)).encode(),
          "ARTICLE %d Lines %r for %d body lines", number, head.get("Lines"), len(body))
    want = article_body(area.kind, stored)
    if body != want:
        diff = next((i for i, (a, b) in enumerate(zip(body, want)) if a != b), min(len(body), len(want)))
        raise FramingError("ARTICLE %d body differs from the base at line %d: %r, stored %r (%d and %d lines)"
                           % (number, diff, body[diff:diff + 1], want[diff:diff + 1], len(body), len(want)))
    return head, body


class Stats:
    """Tallies shared by every phase; each figure goes into the summary table."""

    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}
        self.failures = []

    def add(self, name, amount=1):
        with self.lock:
            self.counts[name] = self.counts.get(name, 0) + amount

    def get(self, name):
        with self.lock:
            return self.counts.get(name, 0)

    def fail(self, where, text):
        with self.lock:
            self.failures.append("%s: %s" % (where, text))


def run_steps(node, stats, steps):
    """Runs (name, action) steps in order; a failure is recorded and the next step runs, a
    reply that never came while dravd lives counts as a hang. Stops when dravd has ended
    and gives the name of the step it ended in (None when it lives)."""
    for name, action in steps:
        try:
            action()
        except (FramingError, Closed, TimeoutError, OSError) as err:
            if isinstance(err, TimeoutError) and node.alive():
                stats.add("hangs")
            stats.fail(name, "%s: %s" % (type(err).__name__, err))
        if not node.alive():
            return name
    return None
