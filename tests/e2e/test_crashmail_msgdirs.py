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


def packed_messages(data):
    """The packed messages of a packet: (orig net, orig node, dest net, dest node, attribute,
    to, from, text lines)."""
    messages = []
    at = 58
    while at + 34 <= len(data) and struct.unpack_from("<H", data, at)[0] == 2:
        onode, dnode, onet, dnet, attribute = struct.unpack_from("<5H", data, at + 2)
        at += 34
        fields = []
        for _ in range(4):
            end = data.index(b"\0", at)
            fields.append(data[at:end])
            at = end + 1
        messages.append((onet, onode, dnet, dnode, attribute, fields[0], fields[1], fields[3].split(b"\r")))
    return messages


def routing(lines):
    """The AREA line and the routing kludges of a message's text lines."""
    return [line.lstrip(b"\x01") for line in lines
            if line.startswith((b"AREA:", b"\x01INTL ", b"\x01FMPT ", b"\x01TOPT "))]


def check_netmail_group(node, root, prefs, settings):
    """The netmail directory as the users' netmail group: only the sysop sees his netmail, and
    his reply becomes netmail that crashmail routes, never echomail."""
    password = "netmail secret"
    hashed = subprocess.run(["openssl", "passwd", "-6", "-stdin"], input=password.encode() + b"\n",
                            capture_output=True, check=True).stdout.strip()
    users = root / "users"
    users.write_bytes(b"sysop:" + hashed + b":*:*:Test Sysop:2:5020/9999\n"
                      + b"olga:" + hashed + b":*:*:Olga Point:2:5020/9999.5\n")
    users.chmod(0o600)
    before = set(os.listdir(root / "inbound"))
    with e2e.Dravd(node, NetmailArea=root / "msg" / "netmail", UsersFile=users, **settings) as server:
        with nntplib.NNTP("127.0.0.1", server.port, timeout=e2e.DEADLINE) as reader:
            groups = [g.group for g in reader.list()[1]]
            check("anonymous: no netmail group listed", "NETMAIL" not in groups, groups)
            try:
                reader.group("NETMAIL")
                check("anonymous: GROUP NETMAIL is 411", False)
            except nntplib.NNTPTemporaryError as error:
                check("anonymous: GROUP NETMAIL is 411", str(error).startswith("411"), error)
        with nntplib.NNTP("127.0.0.1", server.port, timeout=e2e.DEADLINE, usenetrc=False) as reader:
            reader.login("olga", password)
            _, count, _, _, _ = reader.group("NETMAIL")
            check("another user's netmail group holds none of the sysop's", count == 0, count)
        with nntplib.NNTP("127.0.0.1", server.port, timeout=e2e.DEADLINE, usenetrc=False) as reader:
            reader.login("sysop", password)
            _, count, first, _, _ = reader.group("NETMAIL")
            check("the sysop's netmail group holds his netmail", count == 1, count)
            _, info = reader.head(first)
            head = dict(line.decode().split(": ", 1) for line in info.lines if b": " in line)
            reply = reader.post([b"Newsgroups: NETMAIL", b"From: Somebody Else <forged@example.org>",
                                 b"X-FTN-To: 1:1/1", b"Subject: Re: private",
                                 b"References: " + head["Message-ID"].encode(), b"", b"a private reply"])
            check("POST of a netmail reply answered 240", reply.startswith("240"), reply)
    written = sorted(set(os.listdir(root / "inbound")) - before)
    check("one packet written", len(written) == 1 and written[0].endswith(".pkt"), written)
    messages = packed_messages((root / "inbound" / written[0]).read_bytes()) if written else []
    check("the packet: one private message from the sysop to the uplink's sender, without an AREA line",
          [(m[0:4], m[4] & 1, m[5], m[6], routing(m[7])) for m in messages]
          == [((5020, 9999, 5020, 9999), 1, b"Uplink Sysop", b"Test Sysop", [b"INTL 2:5020/9999 2:5020/9999",
                                                                            b"TOPT 1"])], messages)
    code, log = toss(root, prefs)
    check("crashmail tossed the netmail", code == 0, (code, log[-2000:]))
    routed = []
    for directory, _, names in os.walk(root / "outbound"):
        for name in names:
            data = pathlib.Path(directory, name).read_bytes()
            routed += [m for m in packed_messages(data) if b"a private reply" in b"\r".join(m[7])]
    check("crashmail routed it as netmail to the uplink's point",
          [(m[5], m[6], routing(m[7])) for m in routed]
          == [(b"Uplink Sysop", b"Test Sysop", [b"INTL 2:5020/9999 2:5020/9999", b"TOPT 1"])],
          (routed, log[-2000:]))
    check("nothing of it was imported as echomail", b"a private reply" not in b"".join(
        (root / "msg" / "msgtest" / name).read_bytes() for name in os.listdir(root / "msg" / "msgtest")))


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
        check_netmail_group(node, root, prefs, settings)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
