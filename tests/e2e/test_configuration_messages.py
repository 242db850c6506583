# What dravd says on standard error about the files of its configuration: an areas file or a
# settings store that cannot be read is named with the system's reason, at start and at SIGHUP.
import os
import signal
import subprocess
import sys

import drav_e2e as e2e


def problem_lines(text):
    return [line for line in e2e.log_lines(text) if line.startswith("dravd: cannot read ")]


# (case, how the areas file is damaged, the reason the system gives)
AREAS_FILE_CASES = [
    ("missing", lambda path: None, "No such file or directory"),
    ("directory", os.makedirs, "Is a directory"),
]


def test_unreadable_areas_file_is_named_with_the_reason():
    for case, damage, reason in AREAS_FILE_CASES:
        with e2e.Node() as node:
            areas = node.path(case, "areas.bbs")
            os.makedirs(os.path.dirname(areas), exist_ok=True)
            damage(areas)
            expected = "dravd: cannot read areas file %s: %s" % (areas, reason)
            with e2e.Dravd(node, AreasBbsPath=areas) as server:
                assert problem_lines(server.stderr()) == [expected], (case, server.stderr())
                server.signal(signal.SIGHUP)
                server.wait_serving(2)
                assert problem_lines(server.stderr()) == [expected] * 2, (case, server.stderr())


def test_unreadable_settings_store_is_named_with_the_reason():
    with e2e.Node() as node:
        # A store that exists but cannot be read, even by root: a directory in its place.
        os.makedirs(node.settings_file)
        errors = node.path("dravd.err")
        with open(errors, "wb") as err:
            proc = subprocess.Popen([e2e.program("bin/dravd")], cwd=node.dir, env=node.env(),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        expected = "dravd: cannot read settings store %s: Is a directory" % node.settings_file

        def said():
            with open(errors, encoding="utf-8", errors="replace") as f:
                return expected in problem_lines(f.read())
        try:
            # The built-in port may be taken or not allowed here; the line comes before the
            # listener opens either way.
            e2e.wait_until(said, what="dravd to name the settings store")
        finally:
            if proc.poll() is None:
                proc.terminate()
            proc.wait(e2e.DEADLINE)


def test_readable_configuration_says_nothing():
    with e2e.Node() as node:
        areas = node.write_demo()
        with e2e.Dravd(node, AreasBbsPath=areas) as server:
            server.signal(signal.SIGHUP)
            server.wait_serving(2)
            assert problem_lines(server.stderr()) == [], server.stderr()


def main():
    results = e2e.Results()
    results.run([
        test_unreadable_areas_file_is_named_with_the_reason,
        test_unreadable_settings_store_is_named_with_the_reason,
        test_readable_configuration_says_nothing,
    ])
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
