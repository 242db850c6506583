# A test node for the reliability suite on the shared end-to-end helpers: fixture bases made
# with mkbase, areas.bbs, the mailer inbound, and one dravd started, signalled and watched.
import contextlib
import os
import resource
import signal
import socket

import drav_e2e as e2e

BUILD = e2e.BUILD_DIR
SANITIZED = "asan" in os.path.basename(os.path.normpath(BUILD))
DRAVD = e2e.program("bin/dravd")
MKBASE = e2e.program("tools/mkbase")

FIDO_ADDRESS = "2:5020/1042"
PKT_ADDRESS = "2:5020/1042.7"
EXTENSIONS = {"J": (".jhr", ".jdx", ".jdt", ".jlr"), "S": (".sqd", ".sqi")}


def wait_for(condition, seconds, what):
    """Polls a condition until it holds; TimeoutError when the deadline passes first."""
    try:
        return e2e.wait_until(condition, seconds, what)
    except AssertionError as err:
        raise TimeoutError(str(err)) from err


@contextlib.contextmanager
def file_size_limit(limit):
    """Processes started inside inherit a file size limit, as on a full disk: a write past it
    fails, and SIGXFSZ is raised, which the server must not die of. Only the soft limit is
    lowered: raising a hard limit again needs a privilege that containers may lack."""
    old_limit = resource.getrlimit(resource.RLIMIT_FSIZE)
    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, old_limit[1]))
    try:
        yield
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, old_limit)


class Node:
    """The files of one node and the dravd that serves them."""

    def __init__(self):
        self.files = e2e.Node()
        self.root = self.files.dir
        self.inbound = self.files.path("inbound")
        self.areas_bbs = self.files.path("areas.bbs")
        os.makedirs(self.inbound)
        # The readers of the load fill every slot from 127.0.0.1.
        self.files.write_settings(UseFQDN=False, Encoding="KOI", AreasBbsPath=self.areas_bbs,
                                  WorkPath=self.root + "/", MailerInbound=self.inbound + "/",
                                  FidoAddress=FIDO_ADDRESS, PktAddress=PKT_ADDRESS, AllowAddrMask="*",
                                  DenyAddrMask="", PostAddrMask="127.0.0.1", PostFlag="",
                                  ConnectionsPerAddress=0,
                                  # Its readers post far more than a person may: no rate limit.
                                  PostsPerMinute=0, PostsPerHour=0)
        self.areas = []  # (tag, kind, base)
        self.server = None
        self.port = None

    def make_base(self, kind, base, count, seed=1):
        """A generated JAM ("J") or Squish ("S") base of count messages."""
        os.makedirs(os.path.dirname(base), exist_ok=True)
        self.files.tool("mkbase", "jam" if kind == "J" else "squish", base, "--generate", count, "--seed", seed)

    def make_base_from_text(self, kind, base, text):
        """A base of the messages given in mkbase's text format."""
        os.makedirs(os.path.dirname(base), exist_ok=True)
        self.files.tool("mkbase", "jam" if kind == "J" else "squish", base, input=text.encode("cp866"))

    def write_areas(self, areas=None, extra=b""):
        """areas.bbs: a system line, then one line per area ("!" a JAM base, "$" a Squish base)."""
        if areas is not None:
            self.areas = list(areas)
        lines = [b"2:5020/1042 Reliability node"]
        for tag, kind, base in self.areas:
            lines.append((("$" if kind == "S" else "!") + base + " " + tag).encode())
        with open(self.areas_bbs + ".new", "wb") as f:
            f.write(b"\r\n".join(lines) + b"\r\n" + extra)
        os.replace(self.areas_bbs + ".new", self.areas_bbs)

    # The process.
    def start(self, file_limit=None):
        if file_limit is None:
            self.server = e2e.Dravd(self.files)
        else:
            with file_size_limit(file_limit):
                self.server = e2e.Dravd(self.files)
        self.port = self.server.port

    def accepts(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=2) as s:
                s.settimeout(10)
                return s.recv(1) != b""
        except OSError:
            return False

    def alive(self):
        return self.server is not None and self.server.alive()

    def returncode(self):
        return self.server.proc.returncode

    def rss_kib(self):
        with open("/proc/%d/status" % self.server.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def openings(self):
        return self.server.stdout().count(" on port %d\n" % self.port)

    def hangup(self):
        """SIGHUP; gives the number of openings to wait for."""
        count = self.openings() + 1
        self.server.signal(signal.SIGHUP)
        return count

    def wait_open(self, count):
        try:
            self.server.wait_serving(count)
        except AssertionError as err:
            raise TimeoutError(str(err)) from err

    def restart(self, **settings):
        """SIGHUP with the settings changed: the listener closes (ending every connection),
        settings and areas are read again, and it opens once more."""
        if settings:
            self.files.write_settings(Port=self.port, **settings)
        self.wait_open(self.hangup())

    def stop(self):
        """SIGTERM; gives the exit status (0 for a clean end), or "hang"."""
        if self.server is None or not self.alive():
            return None if self.server is None else self.returncode()
        try:
            return self.server.stop()
        except AssertionError:
            return "hang"

    def kill(self):
        if self.alive():
            self.server.proc.kill()
            self.server.proc.wait()

    def stderr_tail(self, count=4000):
        return self.server.stderr()[-count:] if self.server is not None else ""

    def packets(self, inbound=None):
        """Names in the inbound: (complete .pkt files, anything else left behind)."""
        names = sorted(os.listdir(inbound or self.inbound))
        return [n for n in names if n.lower().endswith(".pkt")], [n for n in names if not n.lower().endswith(".pkt")]


def session(node, timeout=60.0):
    """A greeted connection."""
    return e2e.connect(node.port, timeout=timeout)
