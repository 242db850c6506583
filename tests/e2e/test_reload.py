# dravd's reload on SIGHUP from a settings file it may only read, as the packaged service has
# it: changed values are applied, a value that cannot be used keeps the one in force with a
# line saying why, and the file keeps its bytes; and areas that follow their bases without a
# reload.
import os
import signal
import stat
import sys

import drav_e2e as e2e


def rewrite_read_only(path, text):
    os.chmod(path, stat.S_IRUSR | stat.S_IWUSR)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)


def settings_text(areas, port, encoding, allow="localhost;127.*"):
    # A comment and a mask list written by hand, as an operator writes the file.
    return ("; written by hand\n[config]\nPort=%d\nAreasBbsPath=%s\nFidoAddress=2:5020/1\nEncoding=%s\n"
            "AllowAddrMask=%s\n" % (port, areas, encoding, allow))


def served_charset(port):
    with e2e.connect(port) as reader:
        assert reader.ask("GROUP RU.FIDO")[0] == 211
        code, _, lines = reader.ask("HEAD 1", (221,))
        assert code == 221, code
    return [line for line in lines if line.lower().startswith(b"content-type:")]


def test_reload_from_a_read_only_settings_file_applies_and_keeps():
    with e2e.Node() as node:
        areas = node.write_demo()
        config = node.path("NNTPserver.conf")
        with e2e.Dravd(node, config=config, AreasBbsPath=areas, FidoAddress="2:5020/1",
                       AllowAddrMask="localhost;127.*") as server:
            port = server.port
            with open(config, encoding="utf-8") as f:
                assert "Encoding" not in f.read()  # nothing written back
            assert served_charset(port) == [b"Content-Type: text/plain; charset=koi8-r"]

            # A changed value is applied at the reload; one that cannot be used keeps the
            # value in force, and the log says which, where and why.
            text = settings_text(areas, port, "UTF8", allow=";").replace("FidoAddress=2:5020/1",
                                                                        "FidoAddress=nowhere")
            text += "Slots=0\nPostsPerMinute=often\nGroupPrefix=fido..x\n"
            rewrite_read_only(config, text)
            server.signal(signal.SIGHUP)
            server.wait_serving(2)
            assert served_charset(port) == [b"Content-Type: text/plain; charset=utf-8"]
            lines = e2e.log_lines(server.stderr())
            assert not any("cannot read settings store" in line for line in lines), lines
            for expected in ('dravd: FidoAddress "nowhere" in %s is not an FTN address; keeping "2:5020/1"' % config,
                             ('dravd: AllowAddrMask ";" in %s admits nobody: no mask in it can match a peer\'s '
                              'address or name; keeping "localhost;127.*"') % config,
                             'dravd: Slots "0" in %s is not a number from 1 to 1024; keeping "8"' % config,
                             ('dravd: PostsPerMinute "often" in %s is not a number from 0 to 1000000; keeping "10"'
                              % config),
                             ('dravd: GroupPrefix "fido..x" in %s cannot begin a newsgroup name (letters, digits, '
                              '+ - _ and dots between them): not used; keeping ""') % config):
                assert expected in lines, (expected, lines)
            with open(config, encoding="utf-8") as f:
                assert f.read() == text
            server.signal(signal.SIGHUP)
            server.wait_serving(3)
            with e2e.connect(port) as reader:
                assert reader.greeting[0] in (200, 201), reader.greeting


def test_areas_follow_their_bases_without_a_reload():
    with e2e.Node() as node:
        areas = node.write_demo()
        later = node.path("jam", "later")
        with open(areas, "a", encoding="utf-8") as f:
            f.write("!%s LATER.AREA\n" % later)
        with e2e.Dravd(node, AreasBbsPath=areas) as server:
            assert "dravd: serving 7 areas on port %d\n" % server.port in server.stdout()
            with e2e.connect(server.port) as reader:
                assert reader.ask("GROUP LATER.AREA")[0] == 411
                # The tosser makes the base: the next GROUP serves it, LIST lists it.
                node.tool("mkbase", "jam", later, "--generate", "3")
                assert reader.ask_line("GROUP later.area") == b"211 3 1 3 LATER.AREA"
                code, _, lines = reader.ask("LIST", (215,))
                assert b"LATER.AREA 3 1 n" in lines or b"LATER.AREA 3 1 y" in lines, lines
                # A base that cannot be read is no group, as a missing one.
                header = node.path("jam", "rufido.jhr")
                os.rename(header, header + ".away")
                os.makedirs(header)
                assert reader.ask("GROUP RU.FIDO")[0] == 411
                code, _, lines = reader.ask("LIST", (215,))
                assert not any(line.startswith(b"RU.FIDO ") for line in lines), lines
                os.rmdir(header)
                os.rename(header + ".away", header)
                assert reader.ask_line("GROUP RU.FIDO") == b"211 4 1 4 RU.FIDO"


def test_base_damage_is_logged_once_per_base_and_change():
    with e2e.Node() as node:
        areas = node.write_demo()
        with e2e.Dravd(node, AreasBbsPath=areas) as server:
            header, text = node.path("jam", "bench.jhr"), node.path("jam", "bench.jdt")
            os.truncate(header, os.path.getsize(header) // 2)
            damaged = "dravd: %s line 7: area BENCH.JAM: damaged base %s: " % (areas, node.path("jam", "bench"))

            def told():
                return [line for line in e2e.log_lines(server.stderr()) if line.startswith(damaged)]
            e2e.wait_until(lambda: len(told()) == 1, what="the damage of the cut header file in the log")
            assert "message headers lie past the end of %s" % header in told()[0], told()
            # Another change is told once more; the damage that stays is not told again.
            os.truncate(text, os.path.getsize(text) // 4)
            e2e.wait_until(lambda: len(told()) == 2, what="the damage of the cut text file in the log")
            assert "message texts lie past the end of %s" % text in told()[1], told()
            with e2e.connect(server.port) as reader:
                assert reader.ask("GROUP BENCH.JAM")[0] == 211
            assert len(told()) == 2, told()


def main():
    results = e2e.Results()
    results.run([
        test_reload_from_a_read_only_settings_file_applies_and_keeps,
        test_areas_follow_their_bases_without_a_reload,
        test_base_damage_is_logged_once_per_base_and_change,
    ])
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
