"""Articles fed in by a news server over a real socket: a raw NNTP peer speaks IHAVE, MODE
STREAM, CHECK and TAKETHIS to a running dravd; Debian's crashmail tosses the packets into the
test node's JAM bases; the articles are then served under the Message-IDs they came with, a
follow-up's References name its parent as served and its REPLY is the parent's MSGID; the
same articles offered again, across a restart and with the history gone, are refused, and so
is one whose Path holds the gate's own identity; a news server that logs in as a user with the
feed flag may feed without FeedPeers."""
import nntplib
import os
import re
import shutil
import subprocess
import sys

import drav_e2e as e2e
from test_crashmail_roundtrip import (FIDO_ADDRESS, JAM_MSGID, JAM_REPLYID, PKT_ADDRESS, TestNode, ftn_packet,
                                      split_article)

results = e2e.Results()
IDENTITY = "p0.f9999.n5020.z2.fidonet.org"  # the gate's path identity for FIDO_ADDRESS
PARENT_MSGID = b"2:5020/9999.1 0badf00d"


def check(name, condition, detail=""):
    results.record(name, bool(condition), "" if condition else repr(detail))


def fed(message_id, subject, references=b"", path=b"inn.example!not-for-mail", groups=b"alt.other,FIDO.TEST"):
    lines = [b"Path: " + path, b"From: Olga <olga@inn.example>", b"Newsgroups: " + groups,
             b"Subject: " + subject, b"Message-ID: " + message_id, b"Date: Tue, 22 Dec 2026 12:00:00 +0000"]
    if references:
        lines.append(b"References: " + references)
    lines += [b"", b"fed in by " + message_id, b".leading dot"]
    return b"".join((b"." + line if line.startswith(b".") else line) + b"\r\n" for line in lines) + b".\r\n"


def toss(node, imported):
    """crashmail tosses the inbound; gives whether it imported that many messages, none bad."""
    code, log = node.toss()
    text = b"\n".join(log)
    return (code == 0 and re.search(rb"Imported messages:\s+%d\b" % imported, text) is not None
            and re.search(rb"Bad messages:\s+0\b", text) is not None and os.listdir(node.inbound) == [], text)


def articles(port):
    """Every article of FIDO.TEST: its head, as a dict."""
    with nntplib.NNTP("127.0.0.1", port, timeout=e2e.DEADLINE) as reader:
        _, count, first, last, _ = reader.group("FIDO.TEST")
        heads = []
        for number in range(first, last + 1) if count else ():
            _, info = reader.article(number)
            heads.append(split_article(info.lines)[0])
        return heads


def feed_session(port, test, parent_id):
    with e2e.NewsReader(port) as peer:
        peer.greet()
        code, _, capabilities = peer.ask("CAPABILITIES", multi_codes=(101,))
        check("capabilities name IHAVE and STREAMING for a feed peer",
              code == 101 and b"IHAVE" in capabilities and b"STREAMING" in capabilities, capabilities)

        check("IHAVE: 335", peer.ask_line("IHAVE <one@inn.example>").startswith(b"335"))
        peer.send(fed(b"<one@inn.example>", b"Re: the parent", references=b"<x@inn.example> " + parent_id))
        reply = peer.raw_line()
        check("IHAVE: 235 once the packet is written", reply.startswith(b"235") and len(os.listdir(test.inbound)) == 1,
              (reply, os.listdir(test.inbound)))
        check("IHAVE: the same again is not wanted", peer.ask_line("IHAVE <one@inn.example>").startswith(b"435"))

        check("MODE STREAM: 203", peer.ask_line("MODE STREAM").startswith(b"203"))
        check("CHECK: a new one is wanted",
              peer.ask_line("CHECK <two@inn.example>") == b"238 <two@inn.example>")
        # Streaming: the commands and articles go out in one burst, the answers come after.
        peer.send(b"TAKETHIS <two@inn.example>\r\n" + fed(b"<two@inn.example>", b"streamed")
                  + b"TAKETHIS <one@inn.example>\r\n" + fed(b"<one@inn.example>", b"again")
                  + b"TAKETHIS <loop@inn.example>\r\n"
                  + fed(b"<loop@inn.example>", b"loop", path=b"inn.example!" + IDENTITY.encode() + b"!x")
                  + b"TAKETHIS <none@inn.example>\r\n" + fed(b"<none@inn.example>", b"none", groups=b"alt.other")
                  + b"CHECK <one@inn.example>\r\n")
        answers = [peer.raw_line() for _ in range(5)]
        check("TAKETHIS: taken, twice, loop, no carried group, then CHECK",
              answers == [b"239 <two@inn.example>", b"439 <one@inn.example>", b"439 <loop@inn.example>",
                          b"439 <none@inn.example>", b"438 <one@inn.example>"], answers)
        check("QUIT", peer.ask_line("QUIT").startswith(b"205"))


def main():
    if shutil.which("crashmail") is None:
        results.record("crashmail is installed (scripts/deps.sh installs it)", False)
        return results.finish()
    with e2e.Node() as node:
        test = TestNode(node)
        (test.inbound / "00000001.pkt").write_bytes(ftn_packet(PKT_ADDRESS, FIDO_ADDRESS, [
            b"AREA:FIDO.TEST", b"\x01MSGID: " + PARENT_MSGID, b"the parent", b"--- uplink",
            b" * Origin: uplink (2:5020/9999.1)", b"SEEN-BY: 5020/9999", b"\x01PATH: 5020/9999"]))
        ok, log = toss(test, 1)
        check("the parent is tossed", ok, log)
        settings = dict(test.settings("UTF8"), FeedPeers="127.0.0.1", PostAddrMask="nobody")

        with e2e.Dravd(node, **settings) as server:
            parent_id = articles(server.port)[0]["Message-ID"]
            feed_session(server.port, test, parent_id)
            logged = [line.removeprefix("dravd: ") for line in e2e.log_lines(server.stdout() + server.stderr())]
            check("the log has a line per article taken or refused",
                  len([line for line in logged if line.startswith("feed taken: ")]) == 2
                  and any(line.startswith("feed refused: ") and "<loop@inn.example>: loop: Path holds " + IDENTITY
                          in line for line in logged), logged)

        ok, log = toss(test, 2)
        check("crashmail tosses the two fed articles", ok, log)
        replies = test.jam_subfields("fidotest", JAM_REPLYID)
        check("the follow-up's REPLY is its parent's MSGID", replies == [PARENT_MSGID], replies)
        check("three MSGIDs, none alike", len(set(test.jam_subfields("fidotest", JAM_MSGID))) == 3)

        with e2e.Dravd(node, **settings) as server:
            heads = articles(server.port)
            ids = [head.get("Message-ID") for head in heads]
            check("the fed articles are served under their own Message-IDs",
                  ids == [parent_id, b"<one@inn.example>", b"<two@inn.example>"], ids)
            check("the follow-up's References name its parent as served",
                  heads[1].get("References") == parent_id, heads[1].get("References"))
            check("the Path leads with the gate's identity", heads[1].get("Path", b"").startswith(IDENTITY.encode()))
            with e2e.NewsReader(server.port) as peer:
                peer.greet()
                check("after a restart the history still knows them",
                      peer.ask_line("CHECK <two@inn.example>") == b"438 <two@inn.example>")

        (test.work / "feed-history").unlink()
        with e2e.Dravd(node, **settings) as server:
            with e2e.NewsReader(server.port) as peer:
                peer.greet()
                reply = peer.ask_line("IHAVE <one@inn.example>")
                check("without the history the bases still know them", reply.startswith(b"435"), reply)
                reply = peer.ask_line("IHAVE " + PARENT_MSGID.decode().split()[1])
                check("a Message-ID that is no msg-id is not wanted", reply.startswith(b"435"), reply)
        check("nothing more was written", os.listdir(test.inbound) == [], os.listdir(test.inbound))

        # Without FeedPeers, a news server logs in as a user whose users-file line has the feed flag.
        hashed = subprocess.run(["openssl", "passwd", "-6", "-stdin"], input=b"feed word\n", capture_output=True,
                                check=True).stdout.strip()
        users = test.root / "users"
        users.write_bytes(b"inn:" + hashed + b":*:*:::feed\nolga:" + hashed + b"\n")
        os.chmod(users, 0o600)
        with e2e.Dravd(node, **dict(settings, FeedPeers="", UsersFile=users)) as server:
            for user, reply in (("olga", b"502 not a feed peer"), ("inn", b"238 <three@inn.example>")):
                with e2e.NewsReader(server.port) as peer:
                    peer.greet()
                    peer.ask("AUTHINFO USER " + user)
                    logged_in = peer.ask("AUTHINFO PASS feed word")[0] == 281
                    got = peer.ask_line("CHECK <three@inn.example>")
                    check("logged in as %s, CHECK answers %r" % (user, reply), logged_in and got == reply, got)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
