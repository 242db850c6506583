# dravd's log on standard error: a line per event (start, restart and stop with the port and
# the number of areas, connections and posts taken or refused, bases not read), time-stamped
# unless the systemd journal (JOURNAL_STREAM) stamps it.
import os
import re
import signal
import sys

import drav_e2e as e2e

SLOTS = 8
ARTICLE = "Newsgroups: ru.fido\r\nFrom: Olga <olga@example.org>\r\nSubject: hi\r\n\r\nhello\r\n.\r\n"


def event_lines(text):
    return [line[len("dravd: "):] for line in e2e.log_lines(text) if line.startswith("dravd: ")]


def run_session(port):
    """One newsreader that reads, posts and is refused a post; then the ninth connection."""
    with e2e.connect(port) as reader:
        assert reader.ask("GROUP RU.FIDO")[0] == 211
        assert reader.ask("ARTICLE 1", (220,))[0] == 220
        assert reader.ask("POST")[0] == 340
        reader.send(ARTICLE)
        assert reader.status()[0] == 240
        assert reader.ask("POST")[0] == 340
        reader.send(ARTICLE.replace("ru.fido", "no.such.group"))
        assert reader.status()[0] == 441
        others = [e2e.connect(port) for _ in range(SLOTS - 1)]
        try:
            with e2e.NewsReader(port) as ninth:
                assert ninth.status()[0] == 400
        finally:
            for other in others:
                other.close()


def test_log_lines_of_a_session_on_standard_error():
    with e2e.Node() as node:
        areas = node.write_demo()
        with open(areas, "a", encoding="utf-8") as f:
            f.write("!%s GONE.AREA\n" % node.path("jam", "gone"))
        # The session fills every slot from one address.
        with e2e.Dravd(node, AreasBbsPath=areas, MailerInbound=node.dir, WorkPath=node.dir,
                       FidoAddress="2:5020/1", PostAddrMask="*", ConnectionsPerAddress=0) as server:
            run_session(server.port)
            e2e.wait_until(lambda: "too many connections" in server.stderr(), what="the refusal's line")
            server.signal(signal.SIGHUP)
            server.wait_serving(2)
            assert server.stop() == 0
            stderr = server.stderr()
        stamp = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) dravd: ")
        assert all(stamp.match(line) for line in stderr.splitlines()), stderr
        lines = event_lines(stderr)
        gone = "%s line 9: area GONE.AREA: cannot read base file %s.jhr: No such file or directory" % (
            areas, node.path("jam", "gone"))
        packet = re.compile(r"^post accepted: slot 1, areas RU.FIDO, packet [0-9A-F]{8}\.pkt$")
        port = server.port
        assert lines[0] == gone, lines
        assert lines[1] == "start: port %d, 7 areas" % port, lines
        assert lines[2] == "connection accepted: slot 1, peer localhost (127.0.0.1)", lines
        assert packet.match(lines[3]), lines
        assert lines[4] == "post refused: slot 1: no such newsgroup", lines
        assert lines[5:12] == ["connection accepted: slot %d, peer localhost (127.0.0.1)" % n
                               for n in range(2, 9)], lines
        assert lines[12] == "connection refused: peer 127.0.0.1: too many connections", lines
        assert lines[13:] == ["stop: port %d" % port, gone, "restart: port %d, 7 areas" % port,
                              "stop: port %d" % port], lines


def test_under_the_journal_lines_have_no_stamp_of_their_own():
    os.environ["JOURNAL_STREAM"] = "8:12345"
    try:
        with e2e.Node() as node:
            areas = node.write_demo()
            with e2e.Dravd(node, AreasBbsPath=areas, FidoAddress="2:5020/1") as server:
                assert server.stop() == 0
                stderr = server.stderr()
    finally:
        del os.environ["JOURNAL_STREAM"]
    assert stderr.splitlines() == ["dravd: start: port %d, 7 areas" % server.port,
                                   "dravd: stop: port %d" % server.port], stderr


def test_an_unset_gate_address_is_a_warning_at_the_start():
    with e2e.Node() as node:
        areas = node.write_demo()
        with e2e.Dravd(node, AreasBbsPath=areas, FidoAddress=None) as server:
            assert server.stop() == 0
            lines = event_lines(server.stderr())
        assert lines[0] == ("warning: FidoAddress in %s is not set: packets and MSGIDs need the gate's own address"
                            % node.settings_file), lines
        assert lines[1].startswith("start: "), lines


def test_an_unusable_number_is_a_warning_and_gives_way_to_its_default():
    with e2e.Node() as node:
        areas = node.write_demo()
        with e2e.Dravd(node, AreasBbsPath=areas, FidoAddress="2:5020/1", IdleTimeout="-5") as server:
            assert server.stop() == 0
            lines = event_lines(server.stderr())
        assert lines[0] == ('warning: IdleTimeout "-5" in %s is not a number from 0 to 2147483: the default stands'
                            % node.settings_file), lines
        assert lines[1].startswith("start: "), lines


def test_an_unreadable_netmail_base_is_told_at_the_start():
    with e2e.Node() as node:
        areas = node.write_demo()
        with e2e.Dravd(node, AreasBbsPath=areas, FidoAddress="2:5020/1",
                       NetmailArea="!" + node.path("netmail")) as server:
            assert server.stop() == 0
            lines = event_lines(server.stderr())
        assert lines[0] == ("NetmailArea: cannot read base file %s.jhr: No such file or directory"
                            % node.path("netmail")), lines
        assert lines[1].startswith("start: "), lines


def main():
    results = e2e.Results()
    results.run([
        test_log_lines_of_a_session_on_standard_error,
        test_under_the_journal_lines_have_no_stamp_of_their_own,
        test_an_unset_gate_address_is_a_warning_at_the_start,
        test_an_unusable_number_is_a_warning_and_gives_way_to_its_default,
        test_an_unreadable_netmail_base_is_told_at_the_start,
    ])
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
