# A test node for the reliability suite: a temporary directory with fixture bases, areas.bbs,
# a mailer inbound and the settings file, and one dravd process started, signalled and watched.
import os
import signal
import socket
import subprocess
import time

from reliability_nntp import Client, Closed

BUILD = os.environ.get("DRAV_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SANITIZED = "asan" in os.path.basename(os.path.normpath(BUILD)) or os.environ.get("DRAV_SANITIZED") == "1"
DRAVD = os.path.join(BUILD, "ui", "dravd")
MKBASE = os.path.join(BUILD, "tools", "mkbase")

FIDO_ADDRESS = "2:5020/1042"
PKT_ADDRESS = "2:5020/1042.7"


def wait_for(condition, seconds, what):
    """Polls a condition until it holds or the deadline passes (then fails with what)."""
    deadline = time.monotonic() + seconds
    delay = 0.005
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError("%s: not within %.0f s" % (what, seconds))
        time.sleep(delay)
        delay = min(delay * 2, 0.1)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_base(kind, base, count, seed=1):
    """Writes a generated JAM ("J") or Squish ("S") base of count messages at base."""
    os.makedirs(os.path.dirname(base), exist_ok=True)
    fmt = "jam" if kind == "J" else "squish"
    subprocess.run([MKBASE, fmt, base, "--generate", str(count), "--seed", str(seed)],
                   check=True, stdout=subprocess.DEVNULL)


def make_base_from_text(kind, base, text):
    """Writes a JAM or Squish base of the messages given in the fixture writer's text format."""
    os.makedirs(os.path.dirname(base), exist_ok=True)
    fmt = "jam" if kind == "J" else "squish"
    subprocess.run([MKBASE, fmt, base], input=text.encode("cp866"), check=True, stdout=subprocess.DEVNULL)


def ini_value(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Node:
    """The files of one node and the dravd that serves them."""

    def __init__(self, root):
        self.root = root
        self.inbound = os.path.join(root, "inbound")
        self.config_home = os.path.join(root, "config")
        self.areas_bbs = os.path.join(root, "areas.bbs")
        os.makedirs(self.inbound, exist_ok=True)
        os.makedirs(os.path.join(self.config_home, "Holmvik"), exist_ok=True)
        self.settings = {
            "UseFQDN": "0",
            "Encoding": "KOI",
            "AreasBbsPath": self.areas_bbs,
            "WorkPath": root + "/",
            "MailerInbound": self.inbound + "/",
            "FidoAddress": FIDO_ADDRESS,
            "PktAddress": PKT_ADDRESS,
            "AllowAddrMask": "*",
            "DenyAddrMask": "",
            "PostAddrMask": "127.0.0.1",
            "PostFlag": "",
        }
        self.areas = []  # (tag, kind, base)
        self.process = None
        self.port = None
        self.stderr_path = os.path.join(root, "dravd.stderr")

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

    def write_settings(self, **changes):
        self.settings.update(changes)
        if self.port is not None:
            self.settings["Port"] = str(self.port)
        path = os.path.join(self.config_home, "Holmvik", "NNTPserver.conf")
        body = "[config]\n" + "".join("%s=%s\n" % (k, ini_value(v)) for k, v in self.settings.items())
        with open(path + ".new", "w") as f:
            f.write(body)
        os.replace(path + ".new", path)

    # The process.
    def start(self, preexec_fn=None):
        for _attempt in range(10):
            self.port = free_port()
            self.write_settings()
            env = dict(os.environ, XDG_CONFIG_HOME=self.config_home, QT_QPA_PLATFORM="offscreen")
            env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1")
            with open(self.stderr_path, "ab") as err:
                self.process = subprocess.Popen([DRAVD], cwd=self.root, env=env, stdin=subprocess.DEVNULL,
                                                stdout=subprocess.DEVNULL, stderr=err, preexec_fn=preexec_fn)
            try:
                wait_for(lambda: self.process.poll() is not None or self.accepts(), 60, "dravd listening")
            except TimeoutError:
                self.kill()
                raise
            if self.process.poll() is None:
                return
        raise RuntimeError("dravd did not start: " + self.stderr_tail())

    def accepts(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=2) as s:
                s.settimeout(10)
                return s.recv(1) != b""
        except OSError:
            return False

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def pid(self):
        return self.process.pid

    def rss_kib(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def restart(self, **settings):
        """SIGHUP: the listener closes (ending every connection), settings and areas are read
        again, and it opens once more; returns when a connection is served again."""
        if settings:
            self.write_settings(**settings)
        sentinel = Client(self.port, timeout=30)
        sentinel.greet()
        self.process.send_signal(signal.SIGHUP)
        closed = sentinel.at_eof(time.monotonic() + 30)
        sentinel.close()
        if not closed:
            raise TimeoutError("SIGHUP did not end the open connections")
        wait_for(lambda: not self.alive() or self.accepts(), 30, "dravd listening after SIGHUP")
        if not self.alive():
            raise RuntimeError("dravd ended on SIGHUP: " + self.stderr_tail())

    def stop(self):
        """SIGTERM; gives the exit status (0 for a clean end)."""
        if self.process is None:
            return None
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(60)
            except subprocess.TimeoutExpired:
                self.kill()
                return "hang"
        return self.process.returncode

    def kill(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def stderr_tail(self, count=4000):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read()[-count:].decode("utf-8", "replace")
        except OSError:
            return ""

    def packets(self, inbound=None):
        """Names in the inbound: (complete .pkt files, anything else left behind)."""
        names = sorted(os.listdir(inbound or self.inbound))
        return [n for n in names if n.lower().endswith(".pkt")], [n for n in names if not n.lower().endswith(".pkt")]


def session(node, timeout=60.0):
    """A greeted connection; Closed when the server refuses or ends it at once."""
    client = Client(node.port, timeout=timeout)
    try:
        client.greet()
    except Closed:
        client.close()
        raise
    return client
