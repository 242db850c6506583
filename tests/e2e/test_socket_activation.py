# dravd on a listening socket passed by the service manager, as systemd-socket-activate
# passes it: a newsreader is greeted there, and after SIGHUP the same socket still serves.
import shutil
import signal
import sys

import drav_e2e as e2e


# systemd-socket-activate hands on only the variables named with -E: the node's settings
# directory among them.
def socket_activate(port):
    return ["systemd-socket-activate", "-l", "127.0.0.1:%d" % port, "-E", "XDG_CONFIG_HOME",
            "-E", "QT_QPA_PLATFORM"]


def greeted(port):
    with e2e.connect(port) as reader:
        return reader.greeting[0] in (200, 201)


def test_passed_socket_serves_before_and_after_a_restart():
    with e2e.Node() as node:
        areas = node.write_demo()
        with e2e.Dravd(node, launcher=socket_activate, wait=False, AreasBbsPath=areas) as server:
            # dravd reads its settings only once started: a port it could not listen on
            # shows that it serves the passed socket.
            node.write_settings(Port="no-such-service")
            # The first connection starts dravd, which takes it from the passed socket.
            e2e.wait_until(lambda: "Listening on" in server.stderr(), what="the socket to be bound")
            assert greeted(server.port)
            server.wait_serving()
            assert "dravd: serving 7 areas on port %d\n" % server.port in server.stdout(), server.stdout()
            # systemd-socket-activate runs dravd in its own process: the pid is dravd's.
            server.signal(signal.SIGHUP)
            server.wait_serving(2)
            assert greeted(server.port)
            assert "Cannot listen" not in server.stderr(), server.stderr()
            assert server.alive()


def main():
    results = e2e.Results()
    if shutil.which("systemd-socket-activate") is None:
        results.record("systemd-socket-activate is installed", False, "scripts/deps.sh installs systemd")
        return results.finish()
    results.run([test_passed_socket_serves_before_and_after_a_restart])
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
