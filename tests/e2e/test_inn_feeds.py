"""DRAV among news servers, with Debian's INN as its peer, both set up by the lines of the
README's section on INN: crashmail tosses messages into two areas and DRAV feeds every one
of them to innd (through a tap that records what DRAV offers and what innd answers), read
back through nnrpd once each; a reply posted to nnrpd comes to DRAV through innfeed, becomes
a packet, is tossed with its parent's MSGID as REPLY and is not offered back; while innd is
down (and DRAV restarts) tossed messages wait, and arrive after innd's start, none twice,
none lost; an article fed twice and one whose Path holds DRAV's identity are refused and
write nothing. The measured figures are printed at the end."""
import collections
import os
import pathlib
import re
import struct
import time

import drav_e2e as e2e
import inn_peer
from feed_tap import FeedTap
from test_crashmail_roundtrip import FIDO_ADDRESS, JAM_REPLYID, PKT_ADDRESS, TestNode, ftn_address

README_SECTION = "## INN as DRAV's peer"
# The hosts and ports of the README's example, and what stands in their place here.
README_INN, README_DRAV, README_DRAV_PORT = "192.0.2.10", "drav.example.net", 1119
README_INNFEED = "/usr/lib/news/bin/innfeed"
# The areas of the test node and the names both servers know them by (the README's
# GroupNames=lower and GroupPrefix=fido.).
GROUPS = {"FIDO.TEST": "fido.fido.test", "RU.TEST": "fido.ru.test"}

BATCH = 100          # messages tossed into each area at the start
OUTAGE_BATCH = 20    # messages tossed into each area while innd is down
DEADLINE = 30.0      # every tossed message is on INN within this


def readme_blocks():
    """The indented blocks of the README's section on INN, each as its text."""
    text = (pathlib.Path(e2e.SOURCE_DIR) / "README.md").read_text(encoding="utf-8")
    section = text.split("\n" + README_SECTION + "\n", 1)[1].split("\n## ", 1)[0]
    blocks, block = [], []
    for line in section.split("\n") + [""]:
        if line.startswith("    "):
            block.append(line[4:])
        elif block:
            blocks.append("\n".join(block) + "\n")
            block = []
    return blocks


class ReadmeLines:
    """What the README's section on INN sets: DRAV's settings, and the incoming.conf,
    newsfeeds and innfeed.conf lines of INN, each found by what only it holds."""

    def __init__(self):
        blocks = readme_blocks()

        def block(marker):
            found = [b for b in blocks if marker in b]
            assert len(found) == 1, "one block of the README's section on INN holds %r: %r" % (marker, blocks)
            return found[0]
        self.settings = dict(line.split("=", 1) for line in block("[config]").splitlines()[1:])
        self.incoming = block("hostname:")
        self.newsfeeds = block(":Tm:innfeed!")
        self.innfeed = block("ip-name:")
        # The newsfeeds site is DRAV's path identity.
        self.drav_path = self.newsfeeds.split(":", 1)[0]
        assert self.settings["FidoAddress"] == FIDO_ADDRESS, self.settings

    def inn_lines(self, drav_port):
        """INN's lines with DRAV on 127.0.0.1 at drav_port and innfeed where it is unpacked."""
        def here(text):
            return (text.replace(README_DRAV, "127.0.0.1").replace("port-number: %d" % README_DRAV_PORT,
                                                                   "port-number: %d" % drav_port)
                    .replace(README_INNFEED, inn_peer.innfeed_program()))
        return here(self.incoming), here(self.newsfeeds), here(self.innfeed)

    def drav_settings(self, inn_port):
        """DRAV's settings with INN on 127.0.0.1 at inn_port; the port dravd listens on is the
        test's."""
        return {name: value.replace(README_INN + ":119", "127.0.0.1:%d" % inn_port).replace(README_INN, "127.0.0.1")
                for name, value in self.settings.items() if name != "Port"}


README = ReadmeLines()
DRAV_PATH = README.drav_path


def echomail_packet(messages):
    """A type 2+ packet from the uplink to the gate, dated now, of echomail messages given
    as (area tag, MSGID serial, subject, text lines)."""
    oz, onet, onode, opoint = ftn_address(PKT_ADDRESS)
    dz, dnet, dnode, dpoint = ftn_address(FIDO_ADDRESS)
    now = time.localtime()
    header = struct.pack("<12H", onode, dnode, now.tm_year, now.tm_mon - 1, now.tm_mday, now.tm_hour,
                         now.tm_min, now.tm_sec, 0, 2, onet, dnet)
    header += b"\0" * 10 + struct.pack("<4H", oz, dz, 0, 0x0100) + b"\0\0"
    header += struct.pack("<5H", 1, oz, dz, opoint, dpoint) + b"\0" * 4
    date = time.strftime("%d %b %y  %H:%M:%S", now).encode() + b"\0"
    body = b""
    for tag, serial, subject, lines in messages:
        text = [b"AREA:" + tag.encode(), b"\x01MSGID: %s %08x" % (PKT_ADDRESS.encode(), serial), *lines,
                b"--- uplink", b" * Origin: uplink (%s)" % PKT_ADDRESS.encode(), b"SEEN-BY: 5020/9999",
                b"\x01PATH: 5020/9999"]
        body += struct.pack("<7H", 2, onode, dnode, onet, dnet, 0, 0) + date
        body += b"All\0Uplink Sysop\0" + subject + b"\0" + b"\r".join(text) + b"\r\0"
    return header + body + b"\0\0"


def msgid_of(serial):
    return b"%s %08x" % (PKT_ADDRESS.encode(), serial)


class Gate:
    """The node, its dravd feeding innd, innd feeding it back, and what the tests measured."""

    def __init__(self, node):
        self.node = node
        self.test = TestNode(node)
        self.serial = 0
        self.packets = 0
        self.tossed = {}        # subject -> served group, of every message tossed from FTN
        self.figures = collections.OrderedDict()
        self.drav_port = e2e.free_port()
        incoming, newsfeeds, innfeed = README.inn_lines(self.drav_port)
        self.inn = inn_peer.Inn(groups=sorted(GROUPS.values()), incoming=incoming, newsfeeds=newsfeeds,
                                innfeed=innfeed)
        self.server = None
        self.tap = None

    def start_inn(self):
        """Starts innd and nnrpd, and the tap in front of innd that DRAV feeds through: the
        first time on free ports, after that on the same ones."""
        self.inn.start(same_port=self.tap is not None)
        self.tap = self.tap or FeedTap(self.inn.port)
        self.tap.start()

    def stop_inn(self):
        self.tap.stop()
        self.inn.stop()

    def settings(self):
        return dict(self.test.settings("UTF8"), **README.drav_settings(self.tap.port), FeedScanSeconds=1)

    def start_dravd(self):
        self.server = e2e.Dravd(self.node, port=self.drav_port, **self.settings())

    def stop_dravd(self):
        code = self.server.stop()
        assert code == 0, (code, self.server.stderr()[-2000:])

    def toss(self, counts):
        """Tosses new messages, counts[tag] into each area, through crashmail; gives their subjects."""
        messages = []
        for tag, count in counts.items():
            for _ in range(count):
                self.serial += 1
                subject = b"message %d in %s" % (self.serial, tag.encode())
                messages.append((tag, self.serial, subject, [b"text of message %d" % self.serial]))
                self.tossed[subject.decode()] = GROUPS[tag]
        self.packets += 1
        (self.test.inbound / ("%08x.pkt" % self.packets)).write_bytes(echomail_packet(messages))
        self.toss_inbound(len(messages))
        return [subject.decode() for _, _, subject, _ in messages]

    def toss_inbound(self, imported):
        code, log = self.test.toss()
        assert code == 0, log
        assert any(re.search(rb"Imported messages:\s+%d\b" % imported, line) for line in log), log
        assert any(re.search(rb"Duplicate messages:\s+0\b", line) for line in log), log
        assert not os.listdir(self.test.inbound), os.listdir(self.test.inbound)

    def wait_failed_try(self, backlog):
        """Waits until dravd logs a failed try to reach INN with that many articles waiting."""
        told = re.compile(r"feed 127\.0\.0\.1:%d: .*next try in .*, backlog %d$" % (self.tap.port, backlog))
        e2e.wait_until(lambda: any(told.search(line) for line in e2e.log_lines(self.server.stderr())),
                       what="dravd to tell of a failed try with %d articles waiting" % backlog)

    def inn_articles(self):
        """How often nnrpd serves each subject, over both groups, the Message-ID of each, and
        the groups it is in."""
        seen, ids, groups = collections.Counter(), {}, collections.defaultdict(set)
        with self.inn.reader() as reader:
            for group in sorted(GROUPS.values()):
                _, count, first, last, _ = reader.group(group)
                if count:
                    for _, fields in reader.over((first, last))[1]:
                        seen[fields["subject"]] += 1
                        ids[fields["subject"]] = fields["message-id"]
                        groups[fields["subject"]].add(group)
        return seen, ids, groups

    def wait_on_inn(self, subjects, what, timeout=DEADLINE):
        """Waits until nnrpd serves every subject; gives the seconds it took."""
        start = time.monotonic()
        def all_there():
            seen = self.inn_articles()[0]
            return all(seen[s] for s in subjects)
        e2e.wait_until(all_there, timeout=timeout, what=what)
        return time.monotonic() - start

    def check_once(self):
        """Every message tossed from FTN is on INN once, and DRAV offered none of them again
        once INN had answered for it."""
        seen, _, groups = self.inn_articles()
        twice = {s: n for s, n in seen.items() if n > 1}
        lost = [s for s in self.tossed if not seen[s]]
        misplaced = [(s, groups[s]) for s, group in self.tossed.items() if seen[s] and groups[s] != {group}]
        answered, again = set(), []
        for command, message_id, code in self.tap.offers():
            if message_id in answered:
                again.append((command, message_id, code))
            if code in (235, 239, 435, 438):
                answered.add(message_id)
        self.figures["articles twice on INN"] = len(twice)
        self.figures["offered again after an answer"] = len(again)
        self.figures["lost"] = len(lost)
        assert not twice and not lost and not again and not misplaced, (twice, lost[:10], again[:10], misplaced[:10])


def test_tossed_messages_reach_inn(gate):
    subjects = gate.toss({tag: BATCH for tag in GROUPS})
    seconds = gate.wait_on_inn(subjects, "%d tossed messages on INN" % len(subjects))
    gate.figures["messages fed"] = len(subjects)
    gate.figures["seconds until all were on INN"] = round(seconds, 2)
    gate.check_once()
    _, ids, _ = gate.inn_articles()
    with gate.inn.reader() as reader:
        lines = reader.article(ids[subjects[0]])[1].lines
    path = next(line for line in lines if line.startswith(b"Path: "))
    assert path.startswith(b"Path: inn.test!" + DRAV_PATH.encode() + b"!"), path


def test_reply_from_inn_reaches_ftn(gate):
    parent = "message 10 in FIDO.TEST"
    _, ids, _ = gate.inn_articles()
    reply_id = "<reply.1@reader.example.net>"
    with gate.inn.reader() as reader:
        answer = reader.post([b"From: Reader <reader@example.net>", b"Newsgroups: fido.fido.test",
                              b"Subject: Re: " + parent.encode(), b"References: " + ids[parent].encode(),
                              b"Message-ID: " + reply_id.encode(), b"", b"a reply from Usenet"])
    assert answer.startswith("240"), answer
    e2e.wait_until(lambda: any(name.endswith(".pkt") for name in os.listdir(gate.test.inbound)),
                   timeout=DEADLINE, what="the packet of the reply in the inbound")
    gate.toss_inbound(1)
    assert gate.test.jam_subfields("fidotest", JAM_REPLYID) == [msgid_of(10)], \
        gate.test.jam_subfields("fidotest", JAM_REPLYID)
    with e2e.connect(gate.drav_port) as reader:
        code, _, lines = reader.ask("ARTICLE " + reply_id, multi_codes=(220,))
        assert code == 220 and b"a reply from Usenet" in lines, (code, lines)
    # The next message tossed reaches INN after DRAV's scan has seen the reply too.
    later = gate.toss({"FIDO.TEST": 1})
    gate.wait_on_inn(later, "the message tossed after the reply on INN")
    seen, _, _ = gate.inn_articles()
    assert seen["Re: " + parent] == 1, seen["Re: " + parent]
    offered_back = [offer for offer in gate.tap.offers() if offer[1] == reply_id]
    assert not offered_back, offered_back


def test_outage_of_inn(gate):
    """Messages tossed while innd is down wait in DRAV's backlog, also across a restart of
    DRAV, and reach INN after its start: none twice, none lost."""
    gate.stop_inn()
    waiting = gate.toss({tag: OUTAGE_BATCH // 2 for tag in GROUPS})
    gate.wait_failed_try(len(waiting))
    gate.stop_dravd()
    gate.start_dravd()
    waiting += gate.toss({tag: OUTAGE_BATCH // 2 for tag in GROUPS})
    gate.wait_failed_try(len(waiting))
    gate.start_inn()
    seconds = gate.wait_on_inn(waiting, "the messages tossed while INN was down")
    gate.figures["messages fed during the outage"] = len(waiting)
    gate.figures["seconds until they were on INN after its start"] = round(seconds, 2)
    gate.check_once()


def fed_article(message_id, subject, path):
    return [b"Path: " + path, b"From: Peer <peer@example.net>", b"Newsgroups: fido.fido.test",
            b"Subject: " + subject, b"Message-ID: " + message_id, b"Date: " + time.strftime(
                "%a, %d %b %Y %H:%M:%S +0000", time.gmtime()).encode(), b"", b"fed by a peer"]


def dot_stuffed(lines):
    return b"".join((b"." + line if line.startswith(b".") else line) + b"\r\n" for line in lines) + b".\r\n"


def offer(port, command, message_id, lines):
    """One article offered to dravd from loopback, a feed peer: the reply codes in order."""
    with e2e.connect(port) as peer:
        codes = []
        if command != "IHAVE":
            peer.command("MODE STREAM")
            codes.append(peer.status()[0])
        if command == "TAKETHIS":
            peer.send(b"TAKETHIS " + message_id + b"\r\n" + dot_stuffed(lines))
            codes.append(peer.status()[0])
            return codes
        peer.command("%s %s" % (command, message_id.decode()))
        codes.append(peer.status()[0])
        if command == "IHAVE" and codes[-1] == 335:
            peer.send(dot_stuffed(lines))
            codes.append(peer.status()[0])
        return codes


def test_twice_and_looped_refused(gate):
    """Fed once, an article becomes a packet; fed again by any command, or with DRAV's identity
    in its Path, or under the Message-ID of a message the bases hold, it is refused and nothing
    more is written."""
    fresh = b"<twice.1@peer.example.net>"
    once = offer(gate.drav_port, "IHAVE", fresh, fed_article(fresh, b"fed twice", b"peer.example.net!not-for-mail"))
    assert once == [335, 235], once
    written = sorted(os.listdir(gate.test.inbound))
    assert len(written) == 1 and written[0].endswith(".pkt"), written
    _, ids, _ = gate.inn_articles()
    held = ids["message 1 in FIDO.TEST"].encode()
    looped_path = b"inn.test!" + DRAV_PATH.encode() + b"!not-for-mail"
    cases = [
        ("IHAVE again", "IHAVE", fresh, b"peer.example.net!not-for-mail", [435]),
        ("CHECK again", "CHECK", fresh, b"peer.example.net!not-for-mail", [203, 438]),
        ("TAKETHIS again", "TAKETHIS", fresh, b"peer.example.net!not-for-mail", [203, 439]),
        ("IHAVE looped", "IHAVE", b"<looped.1@peer.example.net>", looped_path, [335, 437]),
        ("TAKETHIS looped", "TAKETHIS", b"<looped.2@peer.example.net>", looped_path, [203, 439]),
        ("IHAVE of a message the bases hold", "IHAVE", held, b"peer.example.net!not-for-mail", [435]),
        ("TAKETHIS of a message the bases hold", "TAKETHIS", held, b"peer.example.net!not-for-mail", [203, 439]),
    ]
    wrong = []
    for name, command, message_id, path, expected in cases:
        codes = offer(gate.drav_port, command, message_id, fed_article(message_id, name.encode(), path))
        now = sorted(os.listdir(gate.test.inbound))
        if codes != expected or now != written:
            wrong.append((name, codes, expected, now))
    assert not wrong, wrong
    gate.toss_inbound(1)
    gate.figures["feeds refused without writing"] = len(cases)


def main():
    inn_peer.require()
    results = e2e.Results()
    with e2e.Node() as node:
        gate = Gate(node)
        with gate.inn:
            gate.start_inn()
            gate.start_dravd()
            try:
                results.run([test_tossed_messages_reach_inn, test_reply_from_inn_reaches_ftn,
                             test_outage_of_inn, test_twice_and_looped_refused], gate)
            finally:
                gate.server.stop()
                gate.tap.stop()
                offers = gate.tap.offers()
                gate.figures["offers by DRAV"] = len(offers)
                gate.figures["offers accepted"] = len([o for o in offers if o[2] in (235, 239)])
                gate.figures["offers refused"] = len([o for o in offers if o[2] in (435, 437, 438, 439)])
                for name, value in gate.figures.items():
                    print("figure: %s: %s" % (name, value))
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
