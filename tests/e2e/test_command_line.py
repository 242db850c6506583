# dravd's command line: --help, --version and wrong options with their exit statuses, a
# settings file named by --config, and --check against a good node and broken ones (a limit
# of open files too low for the slots included).
import os
import resource
import re
import subprocess
import sys

import drav_e2e as e2e


def run_dravd(node, *args):
    done = subprocess.run([e2e.program("bin/dravd"), *args], cwd=node.dir, env=node.env(),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=e2e.DEADLINE)
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def test_help_and_version_go_to_standard_output():
    with e2e.Node() as node:
        for args in (["--help"], ["-h"]):
            status, out, err = run_dravd(node, *args)
            assert (status, err) == (0, ""), (args, status, err)
            assert out.startswith("Usage: ") and "--config <FILE>" in out and "--check" in out, out
        status, out, err = run_dravd(node, "--version")
        assert (status, err) == (0, ""), (status, err)
        assert re.fullmatch(r"dravd \d+\.\d+\.\d+\S*\n", out), out


# (case, command line) that dravd does not understand
WRONG_COMMAND_LINES = [
    ("unknown option", ["--bogus"]),
    ("config without its file", ["--config"]),
    ("an argument", ["extra"]),
]


def test_wrong_command_line_gives_usage_on_standard_error():
    with e2e.Node() as node:
        for case, args in WRONG_COMMAND_LINES:
            status, out, err = run_dravd(node, *args)
            assert (status, out) == (2, ""), (case, status, out)
            assert err.startswith("dravd: ") and "\nUsage: " in err, (case, err)


def test_config_names_the_settings_file_used():
    with e2e.Node() as node:
        areas = node.write_demo()
        # The default store names no areas file: only the named file gives the demo's areas.
        node.write_settings(AreasBbsPath=node.path("absent.bbs"), Port=e2e.free_port())
        config = node.path("elsewhere.conf")
        with e2e.Dravd(node, config=config, AreasBbsPath=areas) as server:
            assert "dravd: serving 7 areas on port %d\n" % server.port in server.stdout(), server.stdout()
            with e2e.connect(server.port) as reader:
                assert reader.greeting[0] in (200, 201), reader.greeting


def good_settings(node, areas):
    return dict(AreasBbsPath=areas, MailerInbound=node.dir, WorkPath=node.dir, FidoAddress="2:5020/1",
                PktAddress="2:5020/1.1")


def check_lines(out):
    return [line for line in out.splitlines() if line.startswith("problem: ")]


def test_check_of_a_good_node_lists_its_areas():
    with e2e.Node() as node:
        areas = node.write_demo()
        node.write_settings(**good_settings(node, areas))
        status, out, err = run_dravd(node, "--check")
        assert (status, check_lines(out), err) == (0, [], ""), (status, out, err)
        assert "area RU.FIDO: JAM base %s, 4 messages" % node.path("jam", "rufido") in out.splitlines(), out
        assert "area SU.GENERAL: Squish base %s, 40 messages" % node.path("squish", "sugeneral") in out.splitlines(), out
        assert len([line for line in out.splitlines() if line.startswith("area ")]) == 7, out
        # A directory of *.msg files is an area with its file count.
        os.makedirs(node.path("netmail", "7.msg"))
        for number in (2, 5):
            with open(node.path("netmail", "%d.msg" % number), "wb") as f:
                f.write(b"\0" * 190)
        add_area_line(node, areas, "%s/netmail NETMAIL")
        status, out, err = run_dravd(node, "--check")
        assert (status, check_lines(out), err) == (0, [], ""), (status, out, err)
        assert "area NETMAIL: *.msg base %s, 2 messages" % node.path("netmail") in out.splitlines(), out
        # The same directory as the netmail base: served as the users' netmail group, not as an echo.
        node.write_settings(NetmailArea=node.path("netmail"), **good_settings(node, areas))
        status, out, err = run_dravd(node, "--check")
        assert "netmail group NETMAIL: *.msg base %s, 2 messages" % node.path("netmail") in out.splitlines(), out
        assert check_lines(out) == [
            "problem: %s line 9: area NETMAIL: names the netmail base, which is served only as each user's netmail "
            "group" % areas], out


def add_area_line(node, areas, line):
    with open(areas, "a", encoding="utf-8") as f:
        f.write(line % node.dir + "\n")


def cut_to_half(path):
    os.truncate(path, os.path.getsize(path) // 2)


def make_file(node, name, text="not a directory\n", mode=0o644):
    with open(node.path(name), "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(node.path(name), mode)
    return node.path(name)


HASH = "$6$abc$K4v3HcZ8yAmpRfxML6S46NCcqy9r4/KdbQpFvqSWsBf4dgySOEOo1DHJTrmn2BsJK2aNmPN8Tfb826D2o9.z51"


# (case, how the node is broken: a function of the node and its areas file giving settings to
# change, the problem line expected, a function of the node giving its text)
BROKEN_NODES = [
    ("missing base",
     lambda node, areas: add_area_line(node, areas, "!%s/jam/gone GONE.AREA") or {},
     lambda node: "problem: %s line 9: area GONE.AREA: cannot read base file %s: No such file or directory"
                  % (node.path("areas.bbs"), node.path("jam", "gone.jhr"))),
    ("missing squish base",
     lambda node, areas: add_area_line(node, areas, "$%s/squish/gone GONE.SQUISH") or {},
     lambda node: "problem: %s line 9: area GONE.SQUISH: cannot read base file %s: No such file or directory"
                  % (node.path("areas.bbs"), node.path("squish", "gone.sqd"))),
    ("missing *.msg directory",
     lambda node, areas: add_area_line(node, areas, "%s/netmail GONE.MSG") or {},
     lambda node: "problem: %s line 9: area GONE.MSG: cannot read message directory %s: No such file or directory"
                  % (node.path("areas.bbs"), node.path("netmail"))),
    ("area line with another prefix, a path of no directory",
     lambda node, areas: add_area_line(node, areas, "-$%s/squish/bench OLD.BENCH") or {},
     lambda node: "problem: %s line 9: area OLD.BENCH: cannot read message directory -$%s: No such file or directory"
                  % (node.path("areas.bbs"), node.path("squish", "bench"))),
    ("areas file a directory",
     lambda node, areas: os.makedirs(node.path("dir.bbs")) or {"AreasBbsPath": node.path("dir.bbs")},
     lambda node: "problem: cannot read areas file %s: Is a directory" % node.path("dir.bbs")),
    ("areas file missing",
     lambda node, areas: {"AreasBbsPath": node.path("none.bbs")},
     lambda node: "problem: cannot read areas file %s: No such file or directory" % node.path("none.bbs")),
    ("bad FidoAddress",
     lambda node, areas: {"FidoAddress": "fido.example"},
     lambda node: 'problem: FidoAddress "fido.example" in %s is not an FTN address' % node.settings_file),
    ("unset FidoAddress",
     lambda node, areas: {"FidoAddress": None, "PktAddress": None},
     lambda node: "problem: FidoAddress in %s is not set: packets and MSGIDs need the gate's own address"
                  % node.settings_file),
    ("bad UucpGateAddress",
     lambda node, areas: {"UucpGateAddress": "uucp"},
     lambda node: 'problem: UucpGateAddress "uucp" in %s is not an FTN address' % node.settings_file),
    ("port no number",
     lambda node, areas: {"Port": "abc"},
     lambda node: 'problem: Port "abc" in %s is not a port number or TCP service name' % node.settings_file),
    ("allow mask admitting nobody",
     lambda node, areas: {"AllowAddrMask": ";"},
     lambda node: ('problem: AllowAddrMask ";" in %s admits nobody: no mask in it can match a peer\'s address '
                   'or name') % node.settings_file),
    ("deny mask refusing everybody",
     lambda node, areas: {"DenyAddrMask": "10.*;*"},
     lambda node: 'problem: DenyAddrMask "10.*;*" in %s refuses everybody' % node.settings_file),
    ("duplicate tag",
     lambda node, areas: add_area_line(node, areas, "!%s/jam/english ru.fido") or {},
     lambda node: "problem: %s line 9: area tag RU.FIDO is already on line 2, which is the one served"
                  % node.path("areas.bbs")),
    ("area line without a tag",
     lambda node, areas: add_area_line(node, areas, "!%s/jam/english") or {},
     lambda node: "problem: %s line 9: no area tag after the base path %s" % (node.path("areas.bbs"),
                                                                             node.path("jam", "english"))),
    ("JAM header file cut to half",
     lambda node, areas: cut_to_half(node.path("jam", "bench.jhr")) or {},
     lambda node: re.compile(r"problem: %s line 7: area BENCH\.JAM: damaged base %s: \d+ of 300 message headers lie "
                             r"past the end of %s \(48001 bytes\), the first for article \d+"
                             % tuple(map(re.escape, (node.path("areas.bbs"), node.path("jam", "bench"),
                                                     node.path("jam", "bench.jhr")))))),
    ("JAM text file cut to half",
     lambda node, areas: cut_to_half(node.path("jam", "bench.jdt")) or {},
     lambda node: re.compile(r"problem: %s line 7: area BENCH\.JAM: damaged base %s: \d+ of 300 message texts lie "
                             r"past the end of %s \(\d+ bytes\), the first for article \d+"
                             % tuple(map(re.escape, (node.path("areas.bbs"), node.path("jam", "bench"),
                                                     node.path("jam", "bench.jdt")))))),
    ("Squish data file cut to half",
     lambda node, areas: cut_to_half(node.path("squish", "bench.sqd")) or {},
     lambda node: re.compile(r"problem: %s line 8: area BENCH\.SQUISH: damaged base %s: \d+ of 300 message frames "
                             r"lie past the end of %s \(\d+ bytes\), the first for article \d+"
                             % tuple(map(re.escape, (node.path("areas.bbs"), node.path("squish", "bench"),
                                                     node.path("squish", "bench.sqd")))))),
    ("JAM index longer than the count",
     lambda node, areas: cut_to_half(node.path("jam", "bench.jdx")) or {},
     lambda node: "problem: %s line 7: area BENCH.JAM: damaged base %s: %s counts 300 messages, %s holds 150"
                  % (node.path("areas.bbs"), node.path("jam", "bench"), node.path("jam", "bench.jhr"),
                     node.path("jam", "bench.jdx"))),
    ("bad PktAddress",
     lambda node, areas: {"PktAddress": "2:5020"},
     lambda node: 'problem: PktAddress "2:5020" in %s is not an FTN address' % node.settings_file),
    ("inbound a file",
     lambda node, areas: {"MailerInbound": make_file(node, "inbound")},
     lambda node: 'problem: MailerInbound "%s/" in %s is not a writable directory: Not a directory'
                  % (node.path("inbound"), node.settings_file)),
    ("work directory missing",
     lambda node, areas: {"WorkPath": node.path("work")},
     lambda node: 'problem: WorkPath "%s/" in %s is not a writable directory: No such file or directory'
                  % (node.path("work"), node.settings_file)),
    ("GroupPrefix no start of a newsgroup name",
     lambda node, areas: {"GroupPrefix": "fido..x"},
     lambda node: ('problem: GroupPrefix "fido..x" in %s cannot begin a newsgroup name (letters, digits, + - _ and '
                   'dots between them): not used') % node.settings_file),
    ("Slots out of range",
     lambda node, areas: {"Slots": "5000"},
     lambda node: 'problem: Slots "5000" in %s is not a number from 1 to 1024' % node.settings_file),
    ("PostsPerHour no number",
     lambda node, areas: {"PostsPerHour": "many"},
     lambda node: 'problem: PostsPerHour "many" in %s is not a number from 0 to 1000000' % node.settings_file),
    ("users file missing",
     lambda node, areas: {"UsersFile": node.path("users")},
     lambda node: "problem: cannot read users file %s: No such file or directory" % node.path("users")),
    ("users file readable by others",
     lambda node, areas: {"UsersFile": make_file(node, "users", "alice:%s\n" % HASH, 0o604)},
     lambda node: "problem: users file %s can be read by others than its owner (mode 0604)" % node.path("users")),
    ("TLS certificate no PEM file",
     lambda node, areas: {"TlsCertificate": make_file(node, "tls.crt", "no PEM here\n", 0o644),
                          "TlsKey": make_file(node, "tls.key", "", 0o600)},
     lambda node: "problem: cannot load TLS certificate %s: no start line (Expecting: TRUSTED CERTIFICATE)"
                  % node.path("tls.crt")),
    ("TLS key without certificate",
     lambda node, areas: {"TlsKey": node.path("tls.key")},
     lambda node: "problem: TLS is off: it needs both TlsCertificate and TlsKey"),
    ("users file line without a hash",
     lambda node, areas: {"UsersFile": make_file(node, "users", "alice:%s\nbob\n" % HASH, 0o600)},
     lambda node: 'problem: users file %s line 2: no ":" between name and hash' % node.path("users")),
    ("netmail base missing",
     lambda node, areas: {"NetmailArea": "!" + node.path("netmail")},
     lambda node: "problem: NetmailArea: cannot read base file %s.jhr: No such file or directory"
                  % node.path("netmail")),
    ("netmail directory missing",
     lambda node, areas: {"NetmailArea": node.path("netmail")},
     lambda node: "problem: NetmailArea: cannot read message directory %s: No such file or directory"
                  % node.path("netmail")),
    ("NetmailGroup no newsgroup name",
     lambda node, areas: {"NetmailGroup": "my netmail"},
     lambda node: ('problem: NetmailGroup "my netmail" in %s is no newsgroup name (letters, digits, + - _ and dots '
                   'between them)') % node.settings_file),
]


def test_check_of_a_broken_node_names_each_problem():
    for case, breakage, expected in BROKEN_NODES:
        with e2e.Node() as node:
            areas = node.write_demo()
            settings = good_settings(node, areas)
            settings.update(breakage(node, areas))
            node.write_settings(**settings)
            with open(node.settings_file, "rb") as f:
                stored = f.read()
            status, out, err = run_dravd(node, "--check")
            assert status == 1, (case, status, out, err)
            found, wanted = check_lines(out), expected(node)
            if isinstance(wanted, str):
                assert found == [wanted], (case, out)
            else:
                assert len(found) == 1 and wanted.fullmatch(found[0]), (case, out)
            # The check changes nothing: the settings file keeps its bytes.
            with open(node.settings_file, "rb") as f:
                assert f.read() == stored, case



def test_check_writes_nothing_into_the_settings_file():
    with e2e.Node() as node:
        areas = node.write_demo()
        text = ("; the node's own settings\n[config]\nPort=1119\nAreasBbsPath=%s\nFidoAddress=2:5020/1\n"
                "AllowAddrMask=127.*;10.*\n" % areas)
        config = node.path("named.conf")
        for path in (config, node.settings_file):
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        os.makedirs(node.path("elsewhere"))
        for args in (["--check"], ["--config", config, "--check"]):
            done = subprocess.run([e2e.program("bin/dravd"), *args], cwd=node.path("elsewhere"), env=node.env(),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=e2e.DEADLINE)
            assert done.returncode == 0, (args, done.stdout, done.stderr)
            for path in (config, node.settings_file):
                with open(path, encoding="utf-8") as f:
                    assert f.read() == text, (args, path)
            assert os.listdir(node.path("elsewhere")) == [], args


def check_with_open_files(node, soft, hard):
    """dravd --check under those limits of open files: its status and the problem lines."""
    done = subprocess.run([e2e.program("bin/dravd"), "--check"], cwd=node.dir, env=node.env(),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=e2e.DEADLINE,
                          preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard)))
    return done.returncode, check_lines(done.stdout.decode(errors="replace"))


def test_check_names_a_limit_of_open_files_too_low_for_the_slots():
    with e2e.Node() as node:
        areas = node.write_demo()
        node.write_settings(Slots=1024, **good_settings(node, areas))
        assert check_with_open_files(node, 256, 256) == (1, [
            "problem: Slots=1024 needs about 1088 open files, more than the limit of 256 "
            "(ulimit -n, LimitNOFILE=): connections beyond it fail"])
        # What counts is the hard limit: dravd raises the soft one to it.
        node.write_settings(Slots=192)
        assert check_with_open_files(node, 64, 256) == (0, [])


# (case, how the named settings file is broken, the reason the system gives)
BROKEN_SETTINGS_FILES = [
    ("missing", lambda path: None, "No such file or directory"),
    ("a directory", os.makedirs, "Is a directory"),
]


def test_check_names_an_unreadable_settings_file():
    for case, damage, reason in BROKEN_SETTINGS_FILES:
        with e2e.Node() as node:
            config = node.path("named.conf")
            damage(config)
            status, out, err = run_dravd(node, "--config", config, "--check")
            assert status == 1, (case, status, out, err)
            expected = "problem: cannot read settings store %s: %s" % (config, reason)
            assert expected in check_lines(out), (case, out)
            # A missing file is named, not made.
            assert os.path.isdir(config) or not os.path.exists(config), case


def main():
    results = e2e.Results()
    results.run([
        test_help_and_version_go_to_standard_output,
        test_wrong_command_line_gives_usage_on_standard_error,
        test_config_names_the_settings_file_used,
        test_check_of_a_good_node_lists_its_areas,
        test_check_of_a_broken_node_names_each_problem,
        test_check_writes_nothing_into_the_settings_file,
        test_check_names_an_unreadable_settings_file,
        test_check_names_a_limit_of_open_files_too_low_for_the_slots,
    ])
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
