"""The posting gate against a real tosser: python3's nntplib posts to a running dravd,
Debian's crashmail tosses the packet from the inbound into a JAM area of a test node whose
areas.bbs dravd serves, and the article read back through dravd carries what was posted: a
KOI8-R post with 8-bit headers and a UTF-8 post with encoded words, quoted-printable and
flowed text, each read back in KOI8-R, Windows-1251 and UTF-8 and decoded by nntplib to the
Unicode text posted; a crosspost, a long subject, a forged MSGID line and a follow-up keep
FTN sound as crashmail sees them. A netmail that crashmail tosses into its JAM netmail base is
served as the sysop's netmail group, and his reply there is routed by crashmail as netmail."""
import base64
import nntplib
import quopri
import os
import pathlib
import re
import shutil
import signal
import string
import struct
import subprocess
import sys

import drav_e2e as e2e
import netmail_group

FIXTURES = pathlib.Path(e2e.SOURCE_DIR) / "tests" / "e2e" / "fixtures"

FIDO_ADDRESS = "2:5020/9999"   # the gate's address: crashmail's AKA
PKT_ADDRESS = "2:5020/9999.1"  # the packets' origin: a node crashmail knows
JAM_MSGID, JAM_REPLYID, JAM_KLUDGE = 4, 5, 2000  # JAM subfield ids
TEARLINE = b"--- DRAV v" + e2e.VERSION_TEXT.encode()

results = e2e.Results()


def check(name, condition, detail=""):
    results.record(name, bool(condition), "" if condition else repr(detail))


class TestNode:
    """The test node inside an e2e node directory: the mailer inbound, crashmail's
    configuration and JAM bases, and the areas.bbs that dravd reads."""

    def __init__(self, node):
        root = pathlib.Path(node.dir)
        self.root = root
        self.inbound = root / "inbound"
        self.flag = root / "posted.flg"
        self.prefs = root / "crashmail.prefs"
        self.log = root / "crashmail.log"
        self.work = root / "work"
        for d in ("inbound", "outbound", "tmp", "msg", "work"):
            (root / d).mkdir()
        template = string.Template((FIXTURES / "crashmail.prefs.in").read_text())
        self.prefs.write_text(template.substitute(dir=root, aka=FIDO_ADDRESS, peer=PKT_ADDRESS))
        (root / "areas.bbs").write_bytes(
            b"; areas of the test node\r\n"
            + b"!%s FIDO.TEST\r\n" % bytes(root / "msg" / "fidotest")
            + b"!%s RU.TEST\r\n" % bytes(root / "msg" / "rutest"))
        # The areas exist before anything is tossed into them, as on a node that carries them.
        for base in ("fidotest", "rutest"):
            node.tool("mkbase", "jam", root / "msg" / base)

    def settings(self, encoding):
        return dict(UseFQDN=False, Encoding=encoding, AreasBbsPath=self.root / "areas.bbs",
                    MailerInbound="%s/" % self.inbound, WorkPath="%s/" % self.work,
                    FidoAddress=FIDO_ADDRESS,
                    PktAddress=PKT_ADDRESS, PostAddrMask="127.0.0.1", PostFlag=self.flag)

    def jam_subfields(self, base, kind):
        """The values of every subfield of a kind in a JAM base's headers."""
        header = (self.root / "msg" / (base + ".jhr")).read_bytes()
        values, pos = [], 1024
        while pos + 76 <= len(header) and header[pos:pos + 4] == b"JAM\0":
            size = struct.unpack_from("<I", header, pos + 8)[0]
            at, end = pos + 76, pos + 76 + size
            while at + 8 <= end:
                lo, _, length = struct.unpack_from("<HHI", header, at)
                if lo == kind:
                    values.append(header[at + 8:at + 8 + length])
                at += 8 + length
            pos = end
        return values

    def toss(self):
        """Runs crashmail's TOSS; gives its exit code and the lines it added to its log."""
        before = self.log.read_bytes() if self.log.exists() else b""
        run = subprocess.run(["crashmail", "SETTINGS", str(self.prefs), "TOSS"],
                             capture_output=True, timeout=e2e.DEADLINE)
        return run.returncode, self.log.read_bytes()[len(before):].splitlines()


def restart(server):
    """SIGHUP: dravd reloads its areas; gives how many it serves now."""
    served = server.stdout().count(" on port %d\n" % server.port)
    server.signal(signal.SIGHUP)
    server.wait_serving(served + 1)
    return int(re.findall(r"serving (\d+) areas", server.stdout())[-1])


def ftn_address(text):
    zone, rest = text.split(":")
    net, rest = rest.split("/")
    node, _, point = rest.partition(".")
    return int(zone), int(net), int(node), int(point or 0)


def ftn_packet(orig, dest, text, to=b"All"):
    """A type 2+ packet of one message from orig to dest, as an uplink sends it."""
    oz, onet, onode, opoint = ftn_address(orig)
    dz, dnet, dnode, dpoint = ftn_address(dest)
    header = struct.pack("<12H", onode, dnode, 2026, 11, 22, 12, 0, 0, 0, 2, onet, dnet)
    header += b"\0" * 10 + struct.pack("<4H", oz, dz, 0, 0x0100) + b"\0\0"
    header += struct.pack("<5H", 1, oz, dz, opoint, dpoint) + b"\0" * 4
    message = struct.pack("<7H", 2, onode, dnode, onet, dnet, 0, 0) + b"22 Dec 26  12:00:00\0"
    message += to + b"\0Uplink Sysop\0real\0" + b"\r".join(text) + b"\r\0"
    return header + message + b"\0\0"


def post(port, lines):
    with nntplib.NNTP("127.0.0.1", port, timeout=e2e.DEADLINE) as reader:
        try:
            return reader.post(lines)
        except nntplib.NNTPError as error:
            return str(error)


def read_article(port, group, number=None):
    """The group's count and an article of it, the last one unless a number is given."""
    with nntplib.NNTP("127.0.0.1", port, timeout=e2e.DEADLINE) as reader:
        _, count, _, _, _ = reader.group(group)
        _, info = reader.article(count if number is None else number)
        return count, info.lines


def split_article(lines):
    """The head, its continuation lines joined (name -> value), and the body."""
    empty = lines.index(b"")
    head = {}
    unfolded = []
    for line in lines[:empty]:
        if line[:1] in (b" ", b"\t") and unfolded:
            unfolded[-1] += line
        else:
            unfolded.append(line)
    for line in unfolded:
        name, _, value = line.partition(b": ")
        head[name.decode()] = value
    return head, lines[empty + 1:]


def check_overview(name, port, group):
    """The group's overview against its articles as ARTICLE sends them. The server keeps the
    overview lines of earlier commands; after crashmail's toss they must still tell the
    articles as they are now."""
    with nntplib.NNTP("127.0.0.1", port, timeout=e2e.DEADLINE) as reader:
        _, count, first, last, _ = reader.group(group)
        _, overviews = reader.over((first, last)) if count else (None, [])
        wrong = []
        for number, fields in overviews:
            _, info = reader.article(number)
            head, _ = split_article(info.lines)
            told = {key: fields[key].encode("utf-8", "surrogateescape")
                    for key in ("subject", "message-id", "references")}
            made = {"subject": head.get("Subject"), "message-id": head.get("Message-ID"),
                    "references": head.get("References", b"")}
            if told != made or int(fields[":bytes"]) != sum(len(line) + 2 for line in info.lines):
                wrong.append((number, told, made))
        check(name + ": the overview tells every article as it is", len(overviews) == count and not wrong,
              wrong or (len(overviews), count))


# What the posts say, as Unicode. FTN stores the capital EN as "H" (its CP866 byte would be a
# soft line break), so the texts compared whole hold none; the last body line shows the rule.
SENDER, RECIPIENT = "Ольга Иванова", "Иван Петров"
POSTS = {
    "koi8-r": ("Привет из KOI8-R", ["Первая строка, по-русски.", ".точка в начале", "конец"]),
    "utf-8": ("Привет из UTF-8: ёжик в тумане, длинная тема письма",
              ["Вторая статья, в UTF-8 и по строкам, которые читатель перенёс.", "..две точки", "всё"]),
}
CAPITAL_EN = ("Нина", "Hина")


def posted_koi8r(group):
    """As tin sends it from a KOI8-R locale: 8-bit head, charset in the Content-Type."""
    subject, body = POSTS["koi8-r"]
    return [
        b"Newsgroups: " + group.encode(),
        b"From: " + SENDER.encode("koi8-r") + b" <olga@example.org>",
        b"Subject: " + subject.encode("koi8-r"),
        b"X-Comment-To: " + RECIPIENT.encode("koi8-r"),
        b"Message-ID: <%s@example.org>" % group.lower().replace(".", "").encode(),
        b"Organization: Test Node",
        b"Content-Type: text/plain; charset=koi8-r",
        b"Content-Transfer-Encoding: 8bit",
        b"",
    ] + [line.encode("koi8-r") for line in body + [CAPITAL_EN[0]]]


def encoded_word(text):
    return b"=?UTF-8?B?" + base64.b64encode(text.encode()) + b"?="


def posted_utf8(group):
    """As most newsreaders send it today: encoded words, a folded subject, flowed text in
    quoted-printable."""
    subject, body = POSTS["utf-8"]
    half = len(subject) // 2
    flowed = []
    for line in body + [CAPITAL_EN[0]]:
        words = line.split(" ")
        # Flowed: a line that goes on ends in a blank; a stuffed blank before a leading dot.
        pieces = [" ".join(words[:3]) + " ", " ".join(words[3:])] if len(words) > 3 else [line]
        flowed += [(b" " + p.encode()) if p.startswith(".") else p.encode() for p in pieces]
    qp = quopri.encodestring(b"\n".join(flowed) + b"\n").split(b"\n")
    return [
        b"Newsgroups: " + group.encode(),
        b"From: " + encoded_word(SENDER) + b" <olga@example.org>",
        b"Subject: " + encoded_word(subject[:half]),
        b" " + encoded_word(subject[half:]),
        b"X-Comment-To: " + encoded_word(RECIPIENT),
        b"Message-ID: <%s@example.org>" % group.lower().replace(".", "").encode(),
        b"Organization: Test Node",
        b"MIME-Version: 1.0",
        b"Content-Type: text/plain; charset=UTF-8; format=flowed",
        b"Content-Transfer-Encoding: quoted-printable",
        b"",
    ] + qp[:-1]


def check_packet_written(name, node, posts):
    names = sorted(os.listdir(node.inbound))
    check(name + ": one .pkt in the inbound, no temporary file", len(names) == 1
          and re.fullmatch(r"[0-9A-F]{8}\.pkt", names[0]), names)
    flag = node.flag.read_bytes().split(b"\r\n") if node.flag.exists() else []
    check(name + ": flag file has a line per post", flag == [bytes(node.flag)] * posts + [b""], flag)


def check_toss(name, node, base, imported, dupes=0):
    code, log = node.toss()
    check(name + ": crashmail ends well", code == 0, code)
    warnings = [line for line in log if line.startswith(b"!")]
    check(name + ": no warning in crashmail's log", not warnings, warnings)
    check(name + ": crashmail imported the message",
          any(re.search(rb"Imported messages:\s+%d\b" % imported, line) for line in log), log)
    check(name + ": nothing bad", any(re.search(rb"Bad messages:\s+0\b", line) for line in log)
          and not (node.root / "msg" / "bad.jhr").exists(), log)
    check(name + ": %d dupes" % dupes,
          any(re.search(rb"Duplicate messages:\s+%d\b" % dupes, line) for line in log), log)
    check(name + ": no netmail", any(re.search(rb"Routed netmails:\s+0\b", line) for line in log)
          and not (node.root / "msg" / "netmail.jhr").exists(), log)
    check(name + ": inbound emptied", os.listdir(node.inbound) == [], os.listdir(node.inbound))
    # JAM subfields 2001 and 2002 (SEEN-BY and PATH): they are in the base, not in the text.
    header = (node.root / "msg" / (base + ".jhr")).read_bytes()
    check(name + ": SEEN-BY and PATH stored in the base",
          b"\xd1\x07\x00\x00" in header and b"\xd2\x07\x00\x00" in header)
    check(name + ": the message says its text is CP866",
          b"CHRS: CP866 2" in node.jam_subfields(base, JAM_KLUDGE), node.jam_subfields(base, JAM_KLUDGE))


# The served charsets: the Encoding setting, Python's codec and the Content-Type's name.
SERVED = {"KOI": ("koi8-r", b"koi8-r"), "WIN": ("cp1251", b"Windows-1251"), "UTF8": ("utf-8", b"utf-8")}


def check_served(name, article, group, post, encoding):
    """The article of a post read back in a served charset: an ASCII head whose Subject and
    From name nntplib decodes to the Unicode posted, the body in the served charset."""
    subject, body = POSTS[post]
    codec, content = SERVED[encoding]
    head, text = split_article(article)
    check(name + ": head in ASCII", all(value.isascii() for value in head.values()), head)
    check(name + ": Newsgroups", head.get("Newsgroups") == group.encode(), head)
    display, _, address = head.get("From", b"").decode("ascii", "replace").partition(" <")
    check(name + ": From name decodes to the sender", nntplib.decode_header(display) == SENDER, display)
    check(name + ": From address", address == "olga@example.org>", address)
    check(name + ": Subject decodes to the subject posted",
          nntplib.decode_header(head.get("Subject", b"").decode("ascii", "replace")) == subject, head.get("Subject"))
    check(name + ": Content-Type", head.get("Content-Type") == b"text/plain; charset=" + content, head)
    check(name + ": sender and receiver", text[:2] == [
        SENDER.encode(codec) + b" wrote to " + RECIPIENT.encode(codec) + b":", b""], text[:2])
    expected = ([b"From: " + SENDER.encode(codec) + b" <olga@example.org>", b""]
                + [line.encode(codec) for line in body + [CAPITAL_EN[1]]]
                + [b"", TEARLINE, b" * Origin: Test Node (%s)" % FIDO_ADDRESS.encode()])
    check(name + ": body, tearline and origin", text[2:] == expected, text[2:])
    check(name + ": no SEEN-BY or PATH lines",
          not [line for line in text if b"SEEN-BY" in line or b"PATH" in line], text)


def check_gate(test, server):
    """Posts that once forged or lost mail, each tossed by crashmail and read back."""
    netmail = [b"From: a <a@b>", b"Subject: x", b"X-Comment-To: Somebody", b"",
               b"\x01INTL 1:234/5 2:5020/999", b"hi"]
    reply = post(server.port, netmail)
    check("gate: no newsgroup is refused", reply.startswith("441 posting failed: no such newsgroup"), reply)
    check("gate: nothing written for it", os.listdir(test.inbound) == [], os.listdir(test.inbound))

    check_overview("gate: before any toss", server.port, "FIDO.TEST")
    subject = "x" * 60 + " and ten more bytes " + "y" * 20
    reply = post(server.port, [b"Newsgroups: FIDO.TEST, alt.unknown, ru.test",
                               b"From: Olga <olga@example.org>", b"Subject: " + subject.encode(),
                               b"", b"crossposted"])
    check("crosspost: POST answered 240", reply.startswith("240"), reply)
    check_toss("crosspost", test, "fidotest", 2)
    check_overview("crosspost", server.port, "FIDO.TEST")
    for group in ("FIDO.TEST", "RU.TEST"):
        _, article = read_article(server.port, group)
        head, _ = split_article(article)
        check("crosspost: in " + group + ", subject cut to 71 bytes",
              head.get("Subject") == subject[:71].encode(), head.get("Subject"))

    real_msgid = b"2:5020/9999.1 abcd1234"
    reply = post(server.port, [b"Newsgroups: FIDO.TEST", b"Subject: forged", b"",
                               b"\x01MSGID: " + real_msgid, b"SEEN-BY: 5020/1 9999", b"\x01PATH: 9/9"])
    check("forged: POST answered 240", reply.startswith("240"), reply)
    check_toss("forged", test, "fidotest", 1)
    check_overview("forged", server.port, "FIDO.TEST")
    check("forged: the body's MSGID is no MSGID", real_msgid not in test.jam_subfields("fidotest", JAM_MSGID))
    _, article = read_article(server.port, "FIDO.TEST")
    check("forged: kludge and SEEN-BY lines shown as text",
          b"@MSGID: " + real_msgid in article and b" SEEN-BY: 5020/1 9999" in article, article)

    (test.inbound / "00000001.pkt").write_bytes(ftn_packet(PKT_ADDRESS, FIDO_ADDRESS, [
        b"AREA:FIDO.TEST", b"\x01MSGID: " + real_msgid, b"the real message", b"--- uplink",
        b" * Origin: uplink (2:5020/9999.1)", b"SEEN-BY: 5020/9999", b"\x01PATH: 5020/9999"]))
    check_toss("real", test, "fidotest", 1)
    check_overview("real", server.port, "FIDO.TEST")
    count, article = read_article(server.port, "FIDO.TEST")
    head, _ = split_article(article)
    check("real: tossed as new after the forged line", b"the real message" in article, article)

    reply = post(server.port, [b"Newsgroups: FIDO.TEST", b"Subject: Re: real",
                               b"References: " + head.get("Message-ID", b""), b"", b"a follow-up"])
    check("follow-up: POST answered 240", reply.startswith("240"), reply)
    check_toss("follow-up", test, "fidotest", 1)
    check_overview("follow-up", server.port, "FIDO.TEST")
    check("follow-up: its REPLY is the parent's MSGID",
          test.jam_subfields("fidotest", JAM_REPLYID) == [real_msgid],
          test.jam_subfields("fidotest", JAM_REPLYID))
    msgids = test.jam_subfields("fidotest", JAM_MSGID)
    check("follow-up: every message has one MSGID, none alike",
          len(msgids) == count + 1 and len(set(msgids)) == len(msgids), msgids)
    check("follow-up: the gate's own MSGIDs carry its address and a serial",
          len([m for m in msgids if re.fullmatch(rb"2:5020/9999 [0-9a-f]{8}", m)]) == 3, msgids)


def main():
    if shutil.which("crashmail") is None:
        results.record("crashmail is installed (scripts/deps.sh installs it)", False)
        return results.finish()
    with e2e.Node() as node:
        test = TestNode(node)

        with e2e.Dravd(node, **test.settings("KOI")) as server:
            article = posted_koi8r("FIDO.TEST")
            reply = post(server.port, article)
            check("koi: POST answered 240", reply.startswith("240"), reply)
            check("koi: work file kept as posted in WorkPath",
                  (test.work / "post.msg").read_bytes() == b"".join(line + b"\r\n" for line in article) + b".\r\n"
                  and not (test.root / "post.msg").exists())
            check_packet_written("koi", test, 1)
            check_toss("koi", test, "fidotest", 1)
            check("koi: both areas served", restart(server) == 2)
            count, article = read_article(server.port, "FIDO.TEST", 1)
            check("koi: one article in the area", count == 1, count)
            check_served("koi", article, "FIDO.TEST", "koi8-r", "KOI")

        with e2e.Dravd(node, **test.settings("UTF8")) as server:
            reply = post(server.port, posted_utf8("RU.TEST"))
            check("utf-8: POST answered 240", reply.startswith("240"), reply)
            check_packet_written("utf-8", test, 2)
            check_toss("utf-8", test, "rutest", 1)
            count, article = read_article(server.port, "RU.TEST", 1)
            check("utf-8: one article in the area", count == 1, count)
            check_served("utf-8 post in UTF-8", article, "RU.TEST", "utf-8", "UTF8")
            _, article = read_article(server.port, "FIDO.TEST", 1)
            check_served("koi8-r post in UTF-8", article, "FIDO.TEST", "koi8-r", "UTF8")

        with e2e.Dravd(node, **test.settings("WIN")) as server:
            for group, posted in (("RU.TEST", "utf-8"), ("FIDO.TEST", "koi8-r")):
                _, article = read_article(server.port, group, 1)
                check_served(posted + " post in Windows-1251", article, group, posted, "WIN")
            check_gate(test, server)

        with e2e.Dravd(node, **test.settings("KOI")) as server:
            _, article = read_article(server.port, "RU.TEST", 1)
            check_served("utf-8 post in KOI8-R", article, "RU.TEST", "utf-8", "KOI")

        # The uplink's point writes to the sysop; crashmail keeps it in its JAM netmail base.
        (test.inbound / "00000002.pkt").write_bytes(ftn_packet(PKT_ADDRESS, FIDO_ADDRESS, [
            b"\x01INTL 2:5020/9999 2:5020/9999", b"\x01" b"FMPT 1", b"\x01MSGID: 2:5020/9999.1 0000beef",
            b"hello netmail"], to=b"Test Sysop"))
        code, log = test.toss()
        check("netmail: crashmail imported it into its netmail base",
              code == 0 and (test.root / "msg" / "netmail.jhr").exists(), log)
        netmail_group.check(check, node, test.settings("UTF8"), NetmailArea="!%s" % (test.root / "msg" / "netmail"),
                            toss=lambda: test.toss()[0], bases=test.root / "msg")

    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
