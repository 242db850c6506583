"""Directories of *.msg files against a real tosser: Debian's crashmail tosses an uplink's
packet of echomail and netmail into the *.msg areas of a test node, one message file is
deleted, and dravd serves the directories by their file numbers (the gap no article, the
overview only of the articles there, threads by REPLY, no kludge or SEEN-BY line in a body,
netmail from its sender's point); a follow-up posted through dravd is tossed into the echo
directory by crashmail and is seen by the next command, threaded under its parent. With the
netmail directory as NetmailArea, the sysop logged in sees his netmail as a group that
nobody else sees, and his reply there becomes a netmail packet without an AREA line, which
crashmail routes to the uplink's point."""
import nntplib
import os
import pathlib
import re
import shutil
import string
import struct
import subprocess
import sys

import drav_e2e as e2e
import netmail_group

FIXTURES = pathlib.Path(e2e.SOURCE_DIR) / "tests" / "e2e" / "fixtures"

FIDO_ADDRESS = "2:5020/9999"   # the gate's address: crashmail's AKA
PKT_ADDRESS = "2:5020/9999.1"  # the uplink's address and the gate's packet origin

results = e2e.Results()


def check(name, condition, detail=""):
    results.record(name, bool(condition), "" if condition else repr(detail))


def ftn_address(text):
    zone, rest = text.split(":")
    net, rest = rest.split("/")
    node, _, point = rest.partition(".")
    return int(zone), int(net), int(node), int(point or 0)


def packet(orig, dest, messages):
    """A type 2+ packet from orig to dest of messages (to, from, subject, text lines)."""
    oz, onet, onode, opoint = ftn_address(orig)
    dz, dnet, dnode, dpoint = ftn_address(dest)
    data = struct.pack("<12H", onode, dnode, 2026, 11, 22, 12, 0, 0, 0, 2, onet, dnet)
    data += b"\0" * 10 + struct.pack("<4H", oz, dz, 0, 0x0100) + b"\0\0"
    data += struct.pack("<5H", 1, oz, dz, opoint, dpoint) + b"\0" * 4
    for to, sender, subject, text in messages:
        data += struct.pack("<7H", 2, onode, dnode, onet, dnet, 0, 0) + b"22 Dec 26  12:00:00\0"
        data += to + b"\0" + sender + b"\0" + subject + b"\0" + b"\r".join(text) + b"\r\0"
    return data + b"\0\0"


def echo(serial, subject, reply=None):
    text = [b"AREA:MSG.TEST", b"\x01MSGID: 2:5020/9999.1 %08x" % serial]
    if reply is not None:
        text.append(b"\x01REPLY: 2:5020/9999.1 %08x" % reply)
    text += [b"\x01CHRS: CP866 2", b"text of " + subject, b"--- uplink", b" * Origin: uplink (2:5020/9999.1)",
             b"SEEN-BY: 5020/9999", b"\x01PATH: 5020/9999"]
    return (b"All", b"Uplink Sysop", subject, text)


def message_id(serial):
    return "<%08x@p1.f9999.n5020.z2.fidonet.org>" % serial


def toss(root, prefs):
    """Runs crashmail's TOSS; gives its exit code and its log."""
    run = subprocess.run(["crashmail", "SETTINGS", str(prefs), "TOSS"], capture_output=True,
                         timeout=e2e.DEADLINE)
    return run.returncode, (root / "crashmail.log").read_bytes()


def files(directory):
    return sorted(int(name[:-4]) for name in os.listdir(directory) if name.endswith(".msg"))


def check_reading(port, numbers):
    """The echo directory as dravd serves it: its GROUP, overview and articles."""
    with nntplib.NNTP("127.0.0.1", port, timeout=e2e.DEADLINE) as reader:
        _, count, first, last, _ = reader.group("MSG.TEST")
        check("GROUP counts the files, from the lowest number to the highest",
              (count, first, last) == (len(numbers), numbers[0], numbers[-1]), (count, first, last, numbers))
        _, overviews = reader.over((1, last + 5))
        check("the overview lists the files there", [n for n, _ in overviews] == numbers,
              [n for n, _ in overviews])
        gaps = [n for n in range(1, last + 1) if n not in numbers]
        for gap in gaps:
            try:
                reader.stat(gap)
                check("no article %d in the gap" % gap, False)
            except nntplib.NNTPTemporaryError as error:
                check("no article %d in the gap" % gap, str(error).startswith("423"), error)
        wrong = []
        for number, fields in overviews:
            _, info = reader.article(number)
            lines = info.lines
            empty = lines.index(b"")
            head = dict(line.decode().split(": ", 1) for line in lines[:empty] if b": " in line)
            body = lines[empty + 1:]
            if (head.get("Message-ID") != fields["message-id"] or head.get("References", "") != fields["references"]
                    or int(fields[":bytes"]) != sum(len(line) + 2 for line in lines)
                    or any(b"\x01" in line or line.startswith(b"SEEN-BY") for line in body)
                    or not any(line.startswith(b" * Origin: ") for line in body)):
                wrong.append((number, head, body, fields))
        check("each article is as its overview line tells, without kludges or SEEN-BY", not wrong, wrong)
        return {number: fields for number, fields in overviews}


def main():
    if shutil.which("crashmail") is None:
        results.record("crashmail is installed (scripts/deps.sh installs it)", False)
        return results.finish()
    with e2e.Node() as node:
        root = pathlib.Path(node.dir)
        for d in ("inbound", "outbound", "tmp", "work", "msg/netmail", "msg/bad", "msg/msgtest"):
            (root / d).mkdir(parents=True)
        prefs = root / "crashmail.prefs"
        template = string.Template((FIXTURES / "crashmail-msgdirs.prefs.in").read_text())
        prefs.write_text(template.substitute(dir=root, aka=FIDO_ADDRESS, peer=PKT_ADDRESS))
        (root / "areas.bbs").write_bytes(
            b"Test node ! Test Sysop\r\n; stored message areas\r\n"
            + b"%s NETMAIL\r\n" % bytes(root / "msg" / "netmail")
            + b"%s MSG.TEST 2:5020/9999.1\r\n" % bytes(root / "msg" / "msgtest"))

        netmail = (b"Test Sysop", b"Uplink Sysop", b"private",
                   [b"\x01INTL 2:5020/9999 2:5020/9999", b"\x01FMPT 1", b"\x01MSGID: 2:5020/9999.1 0000beef",
                    b"hello netmail"])
        (root / "inbound" / "00000001.pkt").write_bytes(packet(PKT_ADDRESS, FIDO_ADDRESS, [
            echo(1, b"first"), echo(2, b"second"), echo(3, b"third", reply=1), echo(4, b"fourth"), netmail]))
        code, log = toss(root, prefs)
        check("crashmail tossed the uplink's packet",
              code == 0 and re.search(rb"Imported messages:\s+5\b", log), (code, log))
        tossed = files(root / "msg" / "msgtest")
        check("four message files in the echo directory", len(tossed) == 4, tossed)
        # The second message goes: a gap in the numbers.
        os.remove(root / "msg" / "msgtest" / ("%d.msg" % tossed[1]))
        numbers = [tossed[0], tossed[2], tossed[3]]

        settings = dict(UseFQDN=False, Encoding="UTF8", AreasBbsPath=root / "areas.bbs",
                        MailerInbound="%s/" % (root / "inbound"), WorkPath="%s/" % (root / "work"),
                        FidoAddress=FIDO_ADDRESS, PktAddress=PKT_ADDRESS, PostAddrMask="127.0.0.1")
        with e2e.Dravd(node, **settings) as server:
            check("both directories served", "serving 2 areas" in server.stdout(), server.stdout())
            overviews = check_reading(server.port, numbers)
            third = overviews.get(numbers[1], {})
            check("a REPLY threads under its parent", third.get("references") == message_id(1), third)
            with nntplib.NNTP("127.0.0.1", server.port, timeout=e2e.DEADLINE) as reader:
                _, count, first, _, _ = reader.group("NETMAIL")
                _, info = reader.head(first)
                check("netmail from its sender's point",
                      b'From: "Uplink Sysop" <Uplink.Sysop@p1.f9999.n5020.z2.fidonet.org>' in info.lines,
                      info.lines)
                reply = reader.post([b"Newsgroups: MSG.TEST", b"From: Olga <olga@example.org>",
                                     b"Subject: Re: fourth", b"References: " + message_id(4).encode(), b"",
                                     b"a follow-up"])
                check("POST of a follow-up answered 240", reply.startswith("240"), reply)
            code, log = toss(root, prefs)
            check("crashmail tossed the follow-up", code == 0 and re.search(rb"Imported messages:\s+1\b", log[-2000:]),
                  log[-2000:])
            now = files(root / "msg" / "msgtest")
            check("a new file after the last", len(now) == 4 and now[-1] > numbers[-1], now)
            overviews = check_reading(server.port, now)
            followup = overviews.get(now[-1], {})
            check("the follow-up is seen at once, threaded under its parent",
                  followup.get("subject") == "Re: fourth" and followup.get("references") == message_id(4), followup)
        netmail_group.check(check, node, settings, NetmailArea=root / "msg" / "netmail",
                            toss=lambda: toss(root, prefs)[0], bases=root / "msg")
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
