"""The INN test peer itself, before DRAV meets it: a private innd and nnrpd from Debian's
inn2 take a post through nnrpd and serve it back, take an article by IHAVE from a loopback
peer once and refuse it the second time, keep both across a stop and a start, and feed a
post on to a second innd through innfeed."""
import nntplib

import drav_e2e as e2e
import inn_peer
from feed_tap import FeedTap

GROUP = "fido.test"


def article(message_id, subject, body):
    return [b"From: Tester <tester@example.net>", b"Newsgroups: " + GROUP.encode(),
            b"Subject: " + subject, b"Message-ID: " + message_id, b"", *body]


def read_by_id(inn, message_id):
    with inn.reader() as reader:
        try:
            return reader.article(message_id.decode())[1].lines
        except nntplib.NNTPTemporaryError:
            return None


def split(lines):
    empty = lines.index(b"")
    head = {}
    for line in lines[:empty]:
        if line[:1] not in (b" ", b"\t"):
            name, _, value = line.partition(b": ")
            head[name.lower()] = value
    return head, lines[empty + 1:]


def test_post_through_nnrpd_reads_back(inn):
    message_id = b"<post.1@tester.example.net>"
    with inn.reader() as reader:
        reply = reader.post(article(message_id, b"plain post", [b"first line", b".dotted", b"last"]))
    assert reply.startswith("240"), reply
    lines = e2e.wait_until(lambda: read_by_id(inn, message_id), what="the post on nnrpd")
    head, body = split(lines)
    assert head[b"subject"] == b"plain post" and head[b"newsgroups"] == GROUP.encode(), head
    assert head[b"path"].startswith(b"inn.test!"), head[b"path"]
    assert body == [b"first line", b".dotted", b"last"], body
    with inn.reader() as reader:
        _, count, first, last, _ = reader.group(GROUP)
        assert (count, first, last) == (1, 1, 1), (count, first, last)


def offer(inn, message_id, lines):
    """IHAVE to innd from loopback: the reply to the offer, and to the article when sent."""
    with e2e.connect(inn.port) as peer:
        assert peer.greeting[0] == 200, peer.greeting
        peer.command("IHAVE " + message_id.decode())
        code, _ = peer.status()
        if code != 335:
            return code, None
        peer.send(b"".join((b"." + line if line.startswith(b".") else line) + b"\r\n" for line in lines) + b".\r\n")
        return code, peer.status()[0]


def test_ihave_from_loopback_once(inn):
    message_id = b"<fed.1@peer.example.net>"
    lines = [b"Path: peer.example.net!not-for-mail", b"Date: Fri, 01 Jan 2027 12:00:00 +0000",
             *article(message_id, b"fed by IHAVE", [b"fed body"])]
    assert offer(inn, message_id, lines) == (335, 235)
    head, body = split(e2e.wait_until(lambda: read_by_id(inn, message_id), what="the fed article on nnrpd"))
    assert head[b"path"].startswith(b"inn.test!peer.example.net!"), head[b"path"]
    assert body == [b"fed body"], body
    assert offer(inn, message_id, lines) == (435, None)


def test_stop_and_start_keep_articles(inn):
    inn.stop()
    inn.start(same_port=True)
    for message_id in (b"<post.1@tester.example.net>", b"<fed.1@peer.example.net>"):
        assert read_by_id(inn, message_id), message_id
    with inn.reader() as reader:
        assert reader.group(GROUP)[1] == 2


def test_innfeed_feeds_a_second_innd(inn):
    """innd hands a post to innfeed, which streams it to the next server: the feed that DRAV
    takes, proven between two INNs, through the tap that records the offers. The site is named
    by the next server's path identity, so nothing is fed back to where it has been."""
    with inn_peer.Inn(groups=[GROUP], path_host="next.test") as downstream:
        downstream.start()
        tap = FeedTap(downstream.port)
        tap.start()
        with inn_peer.Inn(groups=[GROUP], newsfeeds="next.test:!*,%s:Tm:innfeed!\n"
                          "innfeed!:!*:Tc,Wnm*:%s\n" % (GROUP, inn_peer.innfeed_program()),
                          innfeed="peer next.test {\n  ip-name: 127.0.0.1\n  port-number: %d\n}\n"
                          % tap.port) as upstream:
            upstream.start()
            message_id = b"<feed.1@tester.example.net>"
            with upstream.reader() as reader:
                reply = reader.post(article(message_id, b"fed onwards", [b"onwards"]))
            assert reply.startswith("240"), reply
            head, body = split(e2e.wait_until(lambda: read_by_id(downstream, message_id),
                                              what="the post on the next server"))
            assert head[b"path"].startswith(b"next.test!inn.test!"), head[b"path"]
            assert body == [b"onwards"], body
            # The answer may follow the article's storing by a moment.
            offers = e2e.wait_until(lambda: [o for o in tap.offers() if o[2] == 239] and tap.offers(),
                                    what="innd's answer to the offer")
            assert offers in ([("CHECK", message_id.decode(), 238), ("TAKETHIS", message_id.decode(), 239)],
                              [("TAKETHIS", message_id.decode(), 239)]), offers
        tap.stop()


def main():
    inn_peer.require()
    results = e2e.Results()
    with inn_peer.Inn(groups=[GROUP]) as inn:
        inn.start()
        results.run([test_post_through_nnrpd_reads_back, test_ihave_from_loopback_once,
                     test_stop_and_start_keep_articles, test_innfeed_feeds_a_second_innd], inn)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
