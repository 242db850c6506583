# dravd reads the users file at start and at each reload: its log names a file others may
# read and each line that gives no user, and never shows a hash.
import os
import signal
import sys

import drav_e2e as e2e

HASH = "$y$j9T$rsOcCgxWbTHz3Y6AFqOc21$sYMiTP4DImMt922CXXu02M4US9nE9IKJiuQe4qZDdK7"


def write_users(path, text, mode):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, mode)


def test_start_and_reload_log_what_is_wrong_with_the_users_file():
    with e2e.Node() as node:
        areas = node.write_demo()
        users = node.path("users")
        write_users(users, "alice:%s\nbob hunter2\n" % HASH, 0o644)
        with e2e.Dravd(node, AreasBbsPath=areas, UsersFile=users) as server:
            first = e2e.log_lines(server.stderr())
            assert "dravd: warning: users file %s can be read by others than its owner (mode 0644)" % users \
                in first, first
            assert 'dravd: warning: users file %s line 2: no ":" between name and hash' % users in first, first
            # The mode mended and another line broken: the reload says just that.
            write_users(users, "alice:%s\ncarol:\n" % HASH, 0o600)
            server.signal(signal.SIGHUP)
            server.wait_serving(2)
            assert server.stop() == 0
            stderr = server.stderr()
        lines = e2e.log_lines(stderr)
        assert lines[:len(first)] == first, stderr
        assert [line for line in lines[len(first):] if "users file" in line] == [
            "dravd: warning: users file %s line 2: empty hash" % users], stderr
        assert HASH[:12] not in stderr and "hunter2" not in stderr and HASH[:12] not in server.stdout(), stderr


def main():
    results = e2e.Results()
    results.run([test_start_and_reload_log_what_is_wrong_with_the_users_file])
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
