# Group names for Usenet through a running dravd: under GroupNames=lower and GroupPrefix=fido.
# CPython's own networked nntplib tests, python3's nntplib reading and posting by either name.
import datetime
import io
import nntplib
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drav_e2e as e2e  # noqa: E402
from test_reading import message_text  # noqa: E402

RU_TEST = [
    {"From": "Ivan Petrov", "To": "All", "Subject": "Hello", "FromAddr": "2:5020/12",
     "MsgId": "2:5020/12 0001abcd", "Date": "1703062800", "body": ["First."]},
    {"From": "Anna", "To": "All", "Subject": "No MSGID", "FromAddr": "2:5020/13", "Date": "1703066400",
     "body": ["Second."]},
] + [
    # Enough articles for the range of CPython's test_xover, the last six.
    {"From": "Sysop", "To": "All", "Subject": "More %d" % n, "FromAddr": "2:5020/1",
     "MsgId": "2:5020/1 %08x" % n, "Date": str(1703070000 + n), "body": ["Text %d." % n]}
    for n in range(3, 9)
]
RU_OLD = [
    {"From": "Old Timer", "To": "All", "Subject": "Squish", "FromAddr": "2:5030/7",
     "MsgId": "2:5030/7 00000001", "Date": "1600000000", "body": ["Old base."]},
]


def write_node(node):
    bases = node.path("bases")
    os.makedirs(bases)
    node.tool("mkbase", "jam", os.path.join(bases, "rutest"), input=message_text(RU_TEST))
    node.tool("mkbase", "squish", os.path.join(bases, "ruold"), input=message_text(RU_OLD))
    with open(node.path("areas.bbs"), "w", encoding="ascii") as f:
        f.write("!%s RU.TEST\r\n$%s ru.old\r\n" % (os.path.join(bases, "rutest"), os.path.join(bases, "ruold")))
    os.makedirs(node.path("inbound"))
    return dict(AreasBbsPath=node.path("areas.bbs"), WorkPath=node.dir + "/", MailerInbound=node.path("inbound") + "/",
                PostAddrMask="127.0.0.1", UseFQDN=False, PostFlag="", GroupNames="lower", GroupPrefix="fido.")


def reader(server):
    return nntplib.NNTP("127.0.0.1", server.port, usenetrc=False, timeout=e2e.DEADLINE)


class ReproducedGroupTest:
    """What CPython's test_group checks, for a Python installed without its test suite."""

    def test_group(self):
        result = self.server.group(self.GROUP_NAME)
        self.assertEqual(5, len(result))
        resp, count, first, last, group = result
        self.assertEqual(group, self.GROUP_NAME)
        for number in (count, first, last):
            self.assertIsInstance(number, int)
        self.assertLessEqual(first, last)
        self.assertTrue(resp.startswith("211 "), resp)


def networked_tests():
    """CPython's networked nntplib tests that name the group, by name and by pattern, when
    this Python has its test suite (Debian: libpython3.x-testsuite); else test_group alone,
    reproduced."""
    try:
        from test import test_nntplib
    except ImportError:
        return ReproducedGroupTest, ("test_group",)
    return test_nntplib.NetworkedNNTPTestsMixin, ("test_group", "test_list_active", "test_description",
                                                  "test_descriptions", "test_xhdr", "test_xover")


def test_cpython_networked_group_tests(node, server):
    mixin, names = networked_tests()

    # nntplib lower-cases the name of GROUP's reply before test_group compares it.
    class ServedNames(mixin, unittest.TestCase):
        NNTP_HOST = "127.0.0.1"
        GROUP_NAME = "fido.ru.test"
        GROUP_PAT = "fido.ru.*"
        DESC = "ru.test"

        @classmethod
        def setUpClass(cls):
            cls.server = reader(server)

        @classmethod
        def tearDownClass(cls):
            cls.server.quit()

    out = io.StringIO()
    outcome = unittest.TextTestRunner(stream=out, verbosity=2).run(
        unittest.TestSuite(ServedNames(name) for name in names))
    print(out.getvalue(), end="")
    assert outcome.wasSuccessful() and outcome.testsRun == len(names) and not outcome.skipped, out.getvalue()


def test_lists_group_and_heads_use_the_served_names(node, server):
    with reader(server) as news:
        _, groups = news.list()
        assert [g.group for g in groups] == ["fido.ru.test", "fido.ru.old"], groups
        _, groups = news.list("*.ru.o*")
        assert [g.group for g in groups] == ["fido.ru.old"], groups
        assert news.descriptions("fido.*")[1] == {"fido.ru.test": "ru.test", "fido.ru.old": "ru.old"}
        # The reply's own text, before nntplib lower-cases it.
        assert news.group("FIDO.RU.TEST")[0] == "211 8 1 8 fido.ru.test"
        _, head = news.head(1)
        assert b"Newsgroups: fido.ru.test" in head.lines, head.lines
        _, values = news.xhdr("Newsgroups", "1-2")
        assert values == [("1", "fido.ru.test"), ("2", "fido.ru.test")], values
        _, ids = news.newnews("fido.ru.*", datetime.datetime(2000, 1, 1))
        assert len(ids) == 9 and any(i.endswith("@ru.test.nomsgid.fidonet.org>") for i in ids), ids
        assert news.newnews("ru.*", datetime.datetime(2000, 1, 1))[1] == []
        for name in ("ru.test", "RU.TEST", "fido.ru"):
            try:
                news.group(name)
                raise AssertionError("GROUP %s selected a group" % name)
            except nntplib.NNTPTemporaryError as refused:
                assert str(refused).startswith("411 "), refused


def packets(node):
    found = {}
    for name in sorted(os.listdir(node.path("inbound"))):
        with open(node.path("inbound", name), "rb") as f:
            found[name] = f.read()
    return found


def test_posts_reach_areas_by_served_name_or_bare_tag(node, server):
    article = [b"From: Olga <olga@example.org>", b"Newsgroups: fido.ru.test, RU.OLD, fido.no.such",
               b"Subject: served names", b"", b"hello"]
    with reader(server) as news:
        assert news.post(article).startswith("240 ")
        refused = [b"From: Olga <olga@example.org>", b"Newsgroups: ru.test.fido", b"Subject: x", b"", b"x"]
        try:
            news.post(refused)
            raise AssertionError("a post to no carried area was taken")
        except nntplib.NNTPTemporaryError as error:
            assert str(error) == "441 posting failed: no such newsgroup", error
    written = packets(node)
    assert len(written) == 1, written
    packet = next(iter(written.values()))
    # The FTN side gets the tags, one message for each area.
    assert packet.count(b"AREA:") == 2 and b"AREA:RU.TEST\r" in packet and b"AREA:RU.OLD\r" in packet, packet
    assert b"fido." not in packet, packet
    e2e.wait_until(lambda: "areas RU.TEST,RU.OLD" in server.stderr(), what="the post's log line")


def main():
    results = e2e.Results()
    with e2e.Node() as node:
        settings = write_node(node)
        with e2e.Dravd(node, **settings) as server:
            results.run([
                test_cpython_networked_group_tests,
                test_lists_group_and_heads_use_the_served_names,
                test_posts_reach_areas_by_served_name_or_bare_tag,
            ], node, server)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
