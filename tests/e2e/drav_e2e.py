# Shared helpers for DRAV's end-to-end tests: a temporary node with its bases and settings,
# a running dravd on a free loopback port, the tests' newsreader, and a small test runner.
"""End-to-end test helpers.

    import drav_e2e as e2e

    def test_list(node, server):
        with e2e.connect(server.port) as c:
            assert c.greeting[0] == 200

    results = e2e.Results()
    with e2e.Node() as node:
        node.write_demo()
        with e2e.Dravd(node) as server:
            results.run([test_list], node, server)
    sys.exit(results.finish())

Paths
  BUILD_DIR, SOURCE_DIR     from DRAV_BUILD_DIR and DRAV_SOURCE_DIR (ctest sets both)
  program(relative)         BUILD_DIR/relative, e.g. program("tools/mkbase")
  VERSION_TEXT              the built release with its edition, as the greeting and the tearline
                            show it (from the build's generated core/version.h)

Node()                      a temporary node directory (a context manager that removes it)
  .dir                      the node directory; dravd runs in it
  .config_home              its XDG_CONFIG_HOME
  .path(*parts)             a path inside .dir
  .tool(name, *args, input=b"")  runs BUILD_DIR/tools/NAME; gives its stdout, raises on failure
  .write_demo()             the demo data set (mkdemo) in .dir; gives the areas.bbs path
  .write_settings(**values) writes the settings file, group [config]; values are written
                            as str(value), booleans as 1 or 0. Earlier values stay unless
                            given again; None removes a value.
  .write_settings_file(path, **values)
                            writes a settings file of the same form at path, values only
  .settings_file            $XDG_CONFIG_HOME/Holmvik/NNTPserver.conf
  .env()                    environment for the programs (XDG_CONFIG_HOME, offscreen Qt)

log_lines(text)             dravd's log lines in text (its standard error) without their time
                            stamps
free_port()                 a TCP port free on every loopback address at this moment
Dravd(node, port=None, args=(), launcher=None, config=None, wait=True, **settings)
                            writes settings (with Port; a free one unless given; into the file
                            config, given to dravd with --config, when set) and starts dravd in
                            node.dir, with args on its command line and, when given,
                            launcher(port) in front (a program and its arguments that run
                            dravd); a context manager that stops it. Start waits until dravd
                            listens (unless wait is False: a socket-activated dravd starts at
                            the first connection) and retries on a free port when the picked
                            one was taken meanwhile.
  .port, .pid
  .wait_serving(count=1)    waits until dravd has reported listening count times (it reports
                            once at start and once after every restart)
  .signal(number)           sends a signal by pid
  .stop()                   SIGTERM by pid, then waits; gives the exit status
  .wait_exit(timeout)       waits for the process to end; gives the exit status
  .alive()                  the process is running
  .stderr(), .stdout()      what it wrote so far
start_dravd(node, port, **settings)
                            starts dravd without waiting and without retrying (for tests of
                            failed starts); gives the Dravd

NewsReader(port, timeout=DEADLINE, host="127.0.0.1", rcvbuf=None, tls=None, source=None)
                            the one newsreader of the Python tests: a raw connection (a
                            context manager) whose every read has a deadline and whose reply
                            lines are checked for their framing (FramingError); reads raise
                            Closed when the server closed, TimeoutError past the deadline.
                            With tls (an ssl.SSLContext) it speaks TLS from the start; with
                            source (an address) it connects from that address.
  .start_tls(context)       goes on in TLS (after STARTTLS's 382); raises ssl.SSLError when
                            the handshake fails
  .send(data)               sends text (str in Latin-1, or bytes) as it is
  .command(text)            sends text and CR LF
  .raw_line()               the next line without CR LF
  .status()                 the next reply line as (code, text)
  .block()                  the lines of a multi-line reply up to ".", dot-doubling undone
  .greet()                  reads the greeting as (code, text); also kept in .greeting
  .ask(text, multi_codes=())  command, then (code, text, lines); lines for a code in multi_codes
  .ask_line(text)           command, then the reply's first line as it came
  .at_eof(deadline=None)    True once the server has closed (by the deadline; default timeout)
  .reset()                  ends the connection with a TCP reset
  .close()                  closes normally
connect(port, timeout=DEADLINE, **options)
                            a NewsReader that has read its greeting

wait_until(condition, timeout=DEADLINE, what="")   polls; raises AssertionError on time-out
Results()                   collects test results
  .run(tests, *args)        runs each test function with args; an exception fails it
  .record(name, passed, detail="")  records a result that is no function's
  .finish()                 prints 'N passed, N failed'; gives the exit status (0: all passed)
"""
import os
import re
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import traceback

SOURCE_DIR = os.environ.get("DRAV_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BUILD_DIR = os.environ.get("DRAV_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
DEADLINE = 30.0


def version_text():
    with open(os.path.join(BUILD_DIR, "generated", "core", "version.h"), encoding="utf-8") as header:
        return re.search(r'VersionText = "([^"]*)"', header.read()).group(1)


VERSION_TEXT = version_text()


def program(relative):
    return os.path.join(BUILD_DIR, relative)


def wait_until(condition, timeout=DEADLINE, what=""):
    deadline = time.monotonic() + timeout
    delay = 0.005
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + (what or "a condition"))
        time.sleep(delay)
        delay = min(delay * 2, 0.1)


LOG_STAMP = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) ")


def log_lines(text):
    return [LOG_STAMP.sub("", line) for line in text.splitlines()]


def free_port():
    """A port no one listens on right now, on 127.0.0.1 and ::1 alike."""
    for _ in range(50):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        if socket.has_ipv6:
            try:
                with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as probe6:
                    probe6.bind(("::1", port))
            except OSError:
                continue
        return port
    raise RuntimeError("no free port found")


class Node:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="drav-e2e-")
        self.config_home = os.path.join(self.dir, "config")
        self.settings_file = os.path.join(self.config_home, "Holmvik", "NNTPserver.conf")
        self._settings = {}
        os.makedirs(os.path.dirname(self.settings_file))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def env(self):
        env = dict(os.environ)
        env["XDG_CONFIG_HOME"] = self.config_home
        env["QT_QPA_PLATFORM"] = "offscreen"
        return env

    def tool(self, name, *args, input=b""):
        done = subprocess.run([program(os.path.join("tools", name)), *map(str, args)], input=input,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
                              env=self.env(), timeout=DEADLINE)
        if done.returncode != 0:
            raise RuntimeError("%s %s failed (%d): %s" % (name, " ".join(map(str, args)), done.returncode,
                                                         done.stderr.decode(errors="replace")))
        return done.stdout

    def write_demo(self):
        self.tool("mkdemo", self.dir)
        return self.path("areas.bbs")

    def write_settings(self, **values):
        for name, value in values.items():
            if value is None:
                self._settings.pop(name, None)
            elif isinstance(value, bool):
                self._settings[name] = "1" if value else "0"
            else:
                self._settings[name] = str(value)
        self.write_settings_file(self.settings_file, **self._settings)

    def write_settings_file(self, path, **values):
        lines = ["[config]"] + ["%s=%s" % item for item in sorted(values.items())]
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")


class Dravd:
    def __init__(self, node, port=None, args=(), launcher=None, config=None, wait=True, **settings):
        self.node = node
        self.proc = None
        self.config = config
        self.launcher = launcher
        options = ["--config", config] if config else []
        self.command = [program("bin/dravd"), *options, *args]
        if not wait:
            self._start(port or free_port(), settings)
            return
        for _ in range(5):
            self._start(port or free_port(), settings)
            try:
                self.wait_serving()
                return
            except AssertionError:
                taken = not self.alive() and "in use" in self.stderr()
                if not taken or port:
                    self._end()
                    raise
        self._end()
        raise AssertionError("dravd found no free port")

    def _start(self, port, settings):
        self._end()
        self.port = port
        # The gate needs an address of its own (nothing makes one up): one the node's
        # settings lack is given; None leaves it unset.
        settings = dict(settings)
        if "FidoAddress" not in settings and (self.config or "FidoAddress" not in self.node._settings):
            settings["FidoAddress"] = "2:5020/9999"
        if self.config:
            settings = {name: value for name, value in settings.items() if value is not None}
        if self.config:
            self.node.write_settings_file(self.config, Port=port, **settings)
        else:
            self.node.write_settings(Port=port, **settings)
        self._out = self.node.path("dravd.%d.out" % port)
        self._err = self.node.path("dravd.%d.err" % port)
        with open(self._out, "wb") as out, open(self._err, "wb") as err:
            launcher = self.launcher(port) if self.launcher else []
            self.proc = subprocess.Popen([*launcher, *self.command], cwd=self.node.dir, env=self.node.env(),
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.pid = self.proc.pid

    def _end(self):
        if self.proc is not None and self.alive():
            self.proc.kill()
            self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.alive():
            self.stop()

    def _read(self, path):
        with open(path, "rb") as f:
            return f.read().decode(errors="replace")

    def stdout(self):
        return self._read(self._out)

    def stderr(self):
        return self._read(self._err)

    def alive(self):
        return self.proc.poll() is None

    def wait_serving(self, count=1):
        def serving():
            if self.stdout().count(" on port %d\n" % self.port) >= count:
                return True
            if not self.alive():
                raise AssertionError("dravd ended (%s) before listening: %s" % (self.proc.returncode, self.stderr()))
            return False
        wait_until(serving, what="dravd to listen on port %d" % self.port)

    def signal(self, number):
        os.kill(self.pid, number)

    def wait_exit(self, timeout=DEADLINE):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("dravd did not end within %.0f s" % timeout)

    def stop(self):
        self.signal(signal.SIGTERM)
        return self.wait_exit()


def start_dravd(node, port, **settings):
    server = Dravd.__new__(Dravd)
    server.node = node
    server.proc = None
    server.config = None
    server.launcher = None
    server.command = [program("bin/dravd")]
    server._start(port, settings)
    return server


STATUS_LINE = re.compile(rb"^[1-5][0-9][0-9] [^\r\n]*$")


class FramingError(AssertionError):
    """A reply that breaks the NNTP wire form."""


class Closed(ConnectionError):
    """The server closed the connection (or it broke) before a reply was complete."""


class NewsReader:
    """One raw connection with a receive buffer, a deadline on every read, and every reply
    line checked for its framing (code, CR LF, the final ".", dot-doubling) as it is read."""

    def __init__(self, port, timeout=DEADLINE, host="127.0.0.1", rcvbuf=None, tls=None, source=None):
        self.timeout = timeout
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if source is not None:
            self.sock.bind((source, 0))
        if rcvbuf is not None:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        self.sock.settimeout(timeout)
        self.sock.connect((host, port))
        self.buffer = bytearray()
        self.eof = False
        self.greeting = None
        if tls is not None:
            self.start_tls(tls)

    def start_tls(self, context):
        if self.buffer:
            raise FramingError("bytes after the reply that began TLS: %r" % bytes(self.buffer[:80]))
        self.sock.settimeout(self.timeout)
        self.sock = context.wrap_socket(self.sock, server_hostname="localhost")

    # Raw bytes.
    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        self.sock.sendall(data)

    def command(self, line):
        self.send(line + "\r\n")

    def _fill(self, deadline):
        if self.eof:
            raise Closed("connection closed by the server")
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError("no complete reply within %.0f s" % self.timeout)
        self.sock.settimeout(remaining)
        try:
            chunk = self.sock.recv(1 << 16)
        except socket.timeout as err:
            raise TimeoutError("no complete reply within %.0f s" % self.timeout) from err
        except (ConnectionResetError, BrokenPipeError, ssl.SSLEOFError, ssl.SSLZeroReturnError) as err:
            self.eof = True
            raise Closed(str(err)) from err
        if not chunk:
            self.eof = True
            raise Closed("connection closed by the server")
        self.buffer += chunk

    def raw_line(self, deadline=None):
        """The next line without its CR LF; any bare CR or LF is a framing fault."""
        deadline = deadline or time.monotonic() + self.timeout
        start = 0
        while True:
            end = self.buffer.find(b"\n", start)
            if end >= 0:
                break
            start = len(self.buffer)
            self._fill(deadline)
        line = bytes(self.buffer[:end + 1])
        del self.buffer[:end + 1]
        if not line.endswith(b"\r\n"):
            raise FramingError("line not ended by CR LF: %r" % line[-80:])
        body = line[:-2]
        if b"\r" in body:
            raise FramingError("bare CR inside a line: %r" % body[:120])
        return body

    def status(self, deadline=None):
        line = self.raw_line(deadline)
        if not STATUS_LINE.match(line):
            raise FramingError("not a reply line: %r" % line[:120])
        return int(line[:3]), line[4:]

    def block(self, deadline=None):
        """The lines of a multi-line reply up to its final ".", dot-doubling undone."""
        deadline = deadline or time.monotonic() + self.timeout
        lines = []
        while True:
            line = self.raw_line(deadline)
            if line == b".":
                return lines
            if line.startswith(b"."):
                if not line.startswith(b".."):
                    raise FramingError("leading dot not doubled: %r" % line[:80])
                line = line[1:]
            lines.append(line)

    def greet(self):
        self.greeting = self.status()
        return self.greeting

    def ask(self, line, multi_codes=()):
        """Sends a command; gives (code, text, lines) with lines for a multi-line reply."""
        self.command(line)
        code, text = self.status()
        lines = self.block() if code in multi_codes else None
        return code, text, lines

    def ask_line(self, line):
        """Sends a command; gives the first line of its reply as it came, without CR LF."""
        self.command(line)
        return self.raw_line()

    def at_eof(self, deadline=None):
        """True once the server has closed the connection (bytes still arriving are read)."""
        deadline = deadline or time.monotonic() + self.timeout
        try:
            while True:
                self._fill(deadline)
        except Closed:
            return True
        except TimeoutError:
            return False

    def reset(self):
        """Ends the connection with a reset (SO_LINGER 0) instead of an orderly close."""
        try:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        finally:
            self.sock.close()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def connect(port, timeout=DEADLINE, **options):
    """A NewsReader that has read its greeting (closed again when none came)."""
    reader = NewsReader(port, timeout=timeout, **options)
    try:
        reader.greet()
    except Exception:
        reader.close()
        raise
    return reader


class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def run(self, tests, *args):
        for test in tests:
            try:
                test(*args)
            except Exception:
                self.record(test.__name__, False, traceback.format_exc())
            else:
                self.record(test.__name__, True)

    def record(self, name, passed, detail=""):
        if passed:
            self.passed += 1
            print("ok   %s" % name)
        else:
            self.failed += 1
            print("FAIL %s\n%s" % (name, detail))
        sys.stdout.flush()

    def finish(self):
        print("%d passed, %d failed" % (self.passed, self.failed))
        return 0 if self.failed == 0 and self.passed > 0 else 1
