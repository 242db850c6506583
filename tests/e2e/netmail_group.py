"""The netmail group against a real tosser, for a node whose netmail base crashmail wrote
(JAM or *.msg): the sysop logged in sees his netmail as a group that neither anonymous
readers nor another user see, and his reply there is written as private netmail without an
AREA line, which crashmail routes to the uplink's point, never as echomail."""
import nntplib
import os
import pathlib
import struct
import subprocess

import drav_e2e as e2e

PASSWORD = "netmail secret"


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


def write_users(path):
    """The sysop of 2:5020/9999 and a point of his, each with a real name and an address."""
    hashed = subprocess.run(["openssl", "passwd", "-6", "-stdin"], input=PASSWORD.encode() + b"\n",
                            capture_output=True, check=True, timeout=e2e.DEADLINE).stdout.strip()
    path.write_bytes(b"sysop:" + hashed + b":*:*:Test Sysop:2:5020/9999\n"
                     + b"olga:" + hashed + b":*:*:Olga Point:2:5020/9999.5\n")
    path.chmod(0o600)


def check(check, node, settings, NetmailArea, toss, bases):
    """The node holds one netmail from Uplink Sysop at 2:5020/9999.1 to Test Sysop at
    2:5020/9999 in NetmailArea; toss runs crashmail and gives its exit code; bases is the
    directory that holds the node's bases."""
    root = pathlib.Path(node.dir)
    users = root / "users"
    write_users(users)
    inbound = root / "inbound"
    before = set(os.listdir(inbound))
    with e2e.Dravd(node, NetmailArea=NetmailArea, UsersFile=users, **settings) as server:
        with nntplib.NNTP("127.0.0.1", server.port, timeout=e2e.DEADLINE) as reader:
            groups = [g.group for g in reader.list()[1]]
            check("anonymous: no netmail group listed", "NETMAIL" not in groups, groups)
            try:
                reader.group("NETMAIL")
                check("anonymous: GROUP NETMAIL is 411", False)
            except nntplib.NNTPTemporaryError as error:
                check("anonymous: GROUP NETMAIL is 411", str(error).startswith("411"), error)
        with nntplib.NNTP("127.0.0.1", server.port, timeout=e2e.DEADLINE, usenetrc=False) as reader:
            reader.login("olga", PASSWORD)
            _, count, _, _, _ = reader.group("NETMAIL")
            check("another user's netmail group holds none of the sysop's", count == 0, count)
        with nntplib.NNTP("127.0.0.1", server.port, timeout=e2e.DEADLINE, usenetrc=False) as reader:
            reader.login("sysop", PASSWORD)
            _, count, first, _, _ = reader.group("NETMAIL")
            check("the sysop's netmail group holds his netmail", count == 1, count)
            _, info = reader.head(first)
            head = dict(line.decode().split(": ", 1) for line in info.lines if b": " in line)
            check("his netmail from its sender's point",
                  head.get("From", "").startswith('"Uplink Sysop" <Uplink.Sysop@p1.f9999.n5020.z2'), head)
            reply = reader.post([b"Newsgroups: NETMAIL", b"From: Somebody Else <forged@example.org>",
                                 b"X-FTN-To: 1:1/1", b"Subject: Re: private",
                                 b"References: " + head.get("Message-ID", "").encode(), b"", b"a private reply"])
            check("POST of a netmail reply answered 240", reply.startswith("240"), reply)
    written = sorted(set(os.listdir(inbound)) - before)
    check("one packet written", len(written) == 1 and written[0].endswith(".pkt"), written)
    messages = packed_messages((inbound / written[0]).read_bytes()) if written else []
    check("the packet: one private message from the sysop to the uplink's sender, without an AREA line",
          [(m[0:4], m[4] & 1, m[5], m[6], routing(m[7])) for m in messages]
          == [((5020, 9999, 5020, 9999), 1, b"Uplink Sysop", b"Test Sysop",
               [b"INTL 2:5020/9999 2:5020/9999", b"TOPT 1"])], messages)
    check("crashmail tossed the netmail", toss() == 0)
    routed = []
    for directory, _, names in os.walk(root / "outbound"):
        for name in names:
            data = pathlib.Path(directory, name).read_bytes()
            routed += [m for m in packed_messages(data) if b"a private reply" in b"\r".join(m[7])]
    check("crashmail routed it as netmail to the uplink's point",
          [(m[5], m[6], routing(m[7])) for m in routed]
          == [(b"Uplink Sysop", b"Test Sysop", [b"INTL 2:5020/9999 2:5020/9999", b"TOPT 1"])], routed)
    stored = b"".join(path.read_bytes() for path in pathlib.Path(bases).rglob("*") if path.is_file())
    check("nothing of it was stored in a base", b"a private reply" not in stored)
