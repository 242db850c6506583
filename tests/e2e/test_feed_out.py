# The outgoing feed against fake news servers on 127.0.0.1: every article of the carried
# areas reaches a streaming peer and an IHAVE peer (with AUTHINFO) once, as ARTICLE serves
# it; nothing is offered again after a restart of dravd; a peer that is down is caught up
# with once it is up; answers that ask for a later offer are offered again; a reload adds and
# removes peers.
import os
import signal
import subprocess
import sys

import drav_e2e as e2e
from fake_news_peer import FakeNewsPeer

GATE = "2:5020/9999"
IDENTITY = b"p0.f9999.n5020.z2.fidonet.org"  # the gate's address as a Path identity


def message(number, area):
    return ("From: Poster %d\nTo: All\nSubject: %s message %d\nMsgId: 2:5020/1 %08x\n\n"
            "Text of message %d in %s.\n.line that starts with a dot\n.\n" % (
                number, area, number, 0x1000 + number, number, area))


class FeedNode:
    """Two JAM areas made of known messages; the second may be written again with more."""

    def __init__(self, node):
        self.node = node
        self.bases = {"FEED.ONE": node.path("bases", "one"), "FEED.TWO": node.path("bases", "two")}
        os.makedirs(node.path("bases"))
        self.counts = {}
        self.write("FEED.ONE", 6)
        self.write("FEED.TWO", 5)
        self.areas = node.path("areas.bbs")
        with open(self.areas, "w") as f:
            f.write("Feed test ! Sysop\n")
            for tag, base in self.bases.items():
                f.write("!%s %s %s\n" % (base, tag, GATE))

    def write(self, tag, count):
        """Writes the area's base anew with its first count messages (a rewrite, as a pack)."""
        first = 0 if tag == "FEED.ONE" else 100
        text = "".join(message(first + n, tag) for n in range(1, count + 1))
        self.node.tool("mkbase", "jam", self.bases[tag], input=text.encode())
        self.counts[tag] = count

    def settings(self, peer_port, **more):
        values = dict(AreasBbsPath=self.areas, WorkPath=self.node.dir, FidoAddress=GATE, FeedScanSeconds=1,
                      FeedTo="127.0.0.1:%d" % peer_port)
        values.update(more)
        return values


def served_articles(port):
    """Every article dravd serves, by Message-ID, as ARTICLE gives it."""
    with e2e.connect(port) as reader:
        code, _, ids = reader.ask("NEWNEWS * 19700101 000000", (230,))
        assert code == 230, code
        articles = {}
        for message_id in ids:
            code, _, lines = reader.ask("ARTICLE " + message_id.decode(), (220,))
            assert code == 220, (message_id, code)
            articles[message_id.decode()] = lines
    return articles


def head_value(lines, name):
    prefix = name.lower().encode() + b":"
    for line in lines:
        if line.lower().startswith(prefix):
            return line[len(prefix):].strip()
    return None


def journal_answers(node, peer):
    """The Message-IDs the peer's journal holds answers for."""
    try:
        with open(node.path("feed-127.0.0.1_%d.journal" % peer.port)) as f:
            return [line.split()[1] for line in f if line.endswith("\n")]
    except FileNotFoundError:
        return []


def check_lines(node):
    """What dravd --check says of the node's settings."""
    done = subprocess.run([e2e.program("bin/dravd"), "--check"], cwd=node.dir, env=node.env(),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=e2e.DEADLINE)
    return done.stdout.decode(errors="replace").splitlines()


def assert_each_once(peer, expected):
    assert not peer.taken_twice, peer.taken_twice
    assert set(peer.articles) == set(expected), (sorted(set(expected) ^ set(peer.articles)))


def served_id(number):
    return "<%08x@p0.f1.n5020.z2.fidonet.org>" % (0x1000 + number)


def test_streaming_peer_gets_every_article_once_as_article_serves_it():
    # One article the peer holds (438), one it asks to be offered later (431).
    have, defer = served_id(2), served_id(3)
    with e2e.Node() as node, FakeNewsPeer(streaming=True, have=[have], defer=[defer]) as peer:
        feed = FeedNode(node)
        with e2e.Dravd(node, **feed.settings(peer.port)) as server:
            served = served_articles(server.port)
            assert len(served) == 11 and have in served and defer in served, sorted(served)
            wanted = set(served) - {have}
            peer.wait_for(lambda: len(peer.articles) == len(wanted), what="every article on the peer")
            assert_each_once(peer, wanted)
            for message_id in wanted:
                assert peer.articles[message_id] == served[message_id], message_id
                path = head_value(peer.articles[message_id], "Path")
                assert path.split(b"!")[0] == IDENTITY, path
            groups = {head_value(lines, "Newsgroups") for lines in served.values()}
            assert groups == {b"FEED.ONE", b"FEED.TWO"}, groups
            assert peer.offers == {i: 2 if i == defer else 1 for i in served}, peer.offers
            assert peer.commands[0] == b"MODE STREAM", peer.commands[:3]
            assert any(c.startswith(b"TAKETHIS ") for c in peer.commands)
            assert not any(c.startswith(b"IHAVE ") for c in peer.commands)
            e2e.wait_until(lambda: len(journal_answers(node, peer)) == len(served), what="the journal's answers")
            assert sorted(journal_answers(node, peer)) == sorted(served)
        journal = node.path("feed-127.0.0.1_%d.journal" % peer.port)
        expected = ("feed 127.0.0.1:%d: journal %s, 10 accepted, 1 refused, last answer 239; backlog 0"
                    % (peer.port, journal))
        assert expected in check_lines(node), check_lines(node)
        # A message the tosser adds is the backlog until the feed runs again.
        feed.write("FEED.TWO", 6)
        assert expected.replace("backlog 0", "backlog 1") in check_lines(node), check_lines(node)


def test_nothing_is_offered_again_after_a_restart_and_new_articles_are():
    with e2e.Node() as node, FakeNewsPeer(streaming=True) as peer:
        feed = FeedNode(node)
        with e2e.Dravd(node, **feed.settings(peer.port)) as server:
            first = served_articles(server.port)
            e2e.wait_until(lambda: len(journal_answers(node, peer)) == len(first), what="the journal's answers")
        # The last area written anew with one more message (its articles renumbered by the
        # rewrite): after the restart the whole list is searched again, in its order, so an
        # article offered twice would come before the new one.
        feed.write("FEED.TWO", 6)
        with e2e.Dravd(node, **feed.settings(peer.port)) as server:
            now = served_articles(server.port)
            new = set(now) - set(first)
            assert len(new) == 1, new
            peer.wait_for(lambda: new <= set(peer.articles), what="the new article on the peer")
            assert_each_once(peer, now)
            assert all(count == 1 for count in peer.offers.values()), peer.offers
            log = e2e.log_lines(server.stderr())
            assert any("feed 127.0.0.1:%d: journal" % peer.port in line and "holds 11 answers" in line
                       for line in log), log


def test_ihave_peer_with_a_log_in_gets_what_it_lacks_and_a_deferred_article_later():
    with e2e.Node() as node:
        feed = FeedNode(node)
        password = node.path("feed.pass")
        with open(password, "w") as f:
            f.write("s3cret\n")
        probe = e2e.Dravd(node, **feed.settings(e2e.free_port(), FeedTo=""))
        with probe:
            served = served_articles(probe.port)
        ids = sorted(served)
        have, defer = ids[:2], ids[2:4]
        with FakeNewsPeer(streaming=False, user="gate", password="s3cret", have=have, defer=defer) as peer:
            # An entry that cannot be read is told and left out; the others are fed.
            settings = feed.settings(peer.port, FeedTo="127.0.0.1:%d user=gate password=%s, bad:0" % (
                peer.port, password))
            problem = 'FeedTo entry "bad:0" has no port number from 1 to 65535: not fed'
            node.write_settings(**settings)
            assert "problem: " + problem in check_lines(node), check_lines(node)
            with e2e.Dravd(node, **settings) as server:
                wanted = set(ids) - set(have)
                peer.wait_for(lambda: set(peer.articles) == wanted, what="every article the peer lacks")
                assert not peer.taken_twice, peer.taken_twice
                for message_id in wanted:
                    assert peer.articles[message_id] == served[message_id], message_id
                assert all(peer.offers[i] == 1 for i in have), peer.offers
                assert all(peer.offers[i] == 2 for i in defer), peer.offers
                assert peer.commands[:3] == [b"AUTHINFO USER gate", b"AUTHINFO PASS s3cret", b"MODE STREAM"]
                assert any(c.startswith(b"IHAVE ") for c in peer.commands)
                assert not any(c.startswith(b"CHECK ") for c in peer.commands)
                log = e2e.log_lines(server.stderr())
                assert any("offering by IHAVE" in line for line in log), log
                assert "dravd: warning: " + problem in log, log


def test_a_peer_down_is_retried_and_caught_up_with_nothing_twice_nothing_lost():
    with e2e.Node() as node:
        feed = FeedNode(node)
        peer = FakeNewsPeer(port=e2e.free_port(), streaming=True)
        with e2e.Dravd(node, **feed.settings(peer.port)) as server:
            e2e.wait_until(lambda: "cannot connect" in server.stderr(), what="a failed connection in the log")
            with peer:
                served = served_articles(server.port)
                peer.wait_for(lambda: len(peer.articles) == len(served), what="the catch-up")
            # Down again while the tosser adds a message; up again: the new one arrives once.
            feed.write("FEED.ONE", 7)
            e2e.wait_until(lambda: server.stderr().count("cannot connect") >= 2, what="the peer seen down again")
            with peer:
                now = served_articles(server.port)
                assert len(now) == len(served) + 1
                peer.wait_for(lambda: len(peer.articles) == len(now), what="the second catch-up")
                assert_each_once(peer, now)
                assert all(count == 1 for count in peer.offers.values()), peer.offers
            log = e2e.log_lines(server.stderr())
            assert any("next try in" in line for line in log), log


def test_a_reload_starts_a_new_peer_with_the_backlog_and_keeps_the_running_one():
    with e2e.Node() as node, FakeNewsPeer() as first, FakeNewsPeer() as second:
        feed = FeedNode(node)
        with e2e.Dravd(node, **feed.settings(first.port)) as server:
            served = served_articles(server.port)
            e2e.wait_until(lambda: len(journal_answers(node, first)) == len(served), what="the first peer's answers")
            node.write_settings(FeedTo="127.0.0.1:%d, 127.0.0.1:%d" % (first.port, second.port))
            server.signal(signal.SIGHUP)
            server.wait_serving(2)
            second.wait_for(lambda: len(second.articles) == len(served), what="the backlog on the new peer")
            assert_each_once(second, served)
            # The running peer is offered nothing again; removed, it is offered nothing new.
            assert all(count == 1 for count in first.offers.values()), first.offers
            node.write_settings(FeedTo="127.0.0.1:%d" % second.port)
            server.signal(signal.SIGHUP)
            server.wait_serving(3)
            feed.write("FEED.TWO", 6)
            now = served_articles(server.port)
            second.wait_for(lambda: len(second.articles) == len(now), what="the new article on the peer kept")
            assert set(first.articles) == set(served), "a removed peer was fed"


def main():
    results = e2e.Results()
    results.run([
        test_streaming_peer_gets_every_article_once_as_article_serves_it,
        test_nothing_is_offered_again_after_a_restart_and_new_articles_are,
        test_ihave_peer_with_a_log_in_gets_what_it_lacks_and_a_deferred_article_later,
        test_a_peer_down_is_retried_and_caught_up_with_nothing_twice_nothing_lost,
        test_a_reload_starts_a_new_peer_with_the_backlog_and_keeps_the_running_one,
    ])
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
