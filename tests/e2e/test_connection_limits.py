# The limits on connections over a real dravd: silent connections from one address take only
# its share of the slots while another address is served, a silent start is closed after the
# first-command time, and the Slots setting serves hundreds of readers at once.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import drav_e2e as e2e  # noqa: E402

TOO_MANY = b"400 too many connections, try again later"
GREETING = b"20"


def test_silent_connections_from_one_address_leave_the_others_served(node):
    areas = node.write_demo()
    with e2e.Dravd(node, AreasBbsPath=areas, UseFQDN=0) as server:
        silent = [e2e.NewsReader(server.port) for _ in range(8)]
        try:
            answers = [reader.raw_line() for reader in silent]
            assert all(answer.startswith(GREETING) for answer in answers[:4]), answers
            assert answers[4:] == [TOO_MANY] * 4, answers
            assert all(reader.at_eof() for reader in silent[4:])
            with e2e.connect(server.port, source="127.0.0.2") as other:
                assert other.greeting[0] in (200, 201), other.greeting
                assert other.ask("GROUP RU.FIDO")[0] == 211
            e2e.wait_until(lambda: server.stderr().count(
                "connection refused: peer 127.0.0.1: too many connections from 127.0.0.1 "
                "(ConnectionsPerAddress 4)") == 4, what="the four refusals in the log")
        finally:
            for reader in silent:
                reader.close()


def test_a_silent_start_is_closed_and_a_reader_is_not(node):
    areas = node.write_demo()
    with e2e.Dravd(node, AreasBbsPath=areas, UseFQDN=0, FirstCommandTimeout=2) as server:
        with e2e.connect(server.port) as silent, e2e.connect(server.port) as reader:
            assert reader.ask("DATE")[0] == 111
            assert silent.raw_line() == b"400 idle timeout"
            assert silent.at_eof()
            # The reader began a command in time: the idle time-out governs it now.
            assert reader.ask("DATE")[0] == 111
        assert "connection closed: slot 1: first command timeout" in server.stderr(), server.stderr()


def test_two_hundred_readers_at_once_on_256_slots(node):
    areas = node.write_demo()
    with e2e.Dravd(node, AreasBbsPath=areas, UseFQDN=0, Slots=256, ConnectionsPerAddress=0) as server:
        readers = []
        try:
            for slot in range(1, 257):
                readers.append(e2e.connect(server.port))
                assert readers[-1].greeting[1].endswith(b" %d/256" % slot), readers[-1].greeting
            # Two hundred of them ask at once; each is answered.
            for reader in readers[:200]:
                reader.command("GROUP RU.FIDO")
            for reader in readers[:200]:
                code, text = reader.status()
                assert code == 211 and text.endswith(b" RU.FIDO"), (code, text)
            with e2e.NewsReader(server.port) as last:
                assert last.raw_line() == TOO_MANY
                assert last.at_eof()
            readers.pop().close()
            e2e.wait_until(lambda: try_reader(server.port), what="slot 256 to serve again")
        finally:
            for reader in readers:
                reader.close()


def try_reader(port):
    with e2e.NewsReader(port) as reader:
        return reader.raw_line().endswith(b" 256/256")


def main():
    results = e2e.Results()
    for test in (test_silent_connections_from_one_address_leave_the_others_served,
                 test_a_silent_start_is_closed_and_a_reader_is_not,
                 test_two_hundred_readers_at_once_on_256_slots):
        with e2e.Node() as node:
            results.run([test], node)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
