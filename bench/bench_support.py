# What the benchmarks share: the Release build and its programs, the fixture of large and small
# areas with its areas.bbs, and dravd run on it with its settings, signals and /proc figures.
"""Imported by run.py, fairness.py, idle_connections.py and postbench.py; not run on its own."""

import os
import signal
import socket
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
MB = 1024 * 1024


def log(text):
    print(text, file=sys.stderr, flush=True)


def run_checked(args, **kwargs):
    return subprocess.run(args, check=True, **kwargs)


# Building and fixtures


def build(build_dir, jobs):
    log(f"building DRAV (Release) into {build_dir}")
    run_checked(["cmake", "-S", TOP, "-B", build_dir, "-G", "Ninja",
                 "-DCMAKE_BUILD_TYPE=Release", "-DDRAV_GUI=OFF"], stdout=subprocess.DEVNULL)
    run_checked(["cmake", "--build", build_dir, "-j", str(jobs),
                 "--target", "dravd", "mkbase", "nntpbench", "msgidbench"],
                stdout=subprocess.DEVNULL)


def tool(build_dir, name):
    for sub in ("tools", "bench", "bin", "ui"):
        path = os.path.join(build_dir, sub, name)
        if os.path.exists(path):
            return path
    raise SystemExit(f"{name} is not built in {build_dir}")


class Fixture:
    """One data set: two large areas, small areas up to the area count, areas.bbs."""

    def __init__(self, work, messages, areas, name="synthetic", generator="--generate"):
        self.work = work
        self.messages = messages
        self.areas = areas
        self.name = name
        self.generator = generator
        self.jam = os.path.join(work, "bases", "bigjam")
        self.squish = os.path.join(work, "bases", "bigsquish")
        self.areas_bbs = os.path.join(work, "areas.bbs")
        self.entries = []  # (tag, kind, path)

    def files(self, path, kind, parts=None):
        exts = {"J": ("jhr", "jdx", "jdt"), "S": ("sqd", "sqi")}[kind]
        return [f"{path}.{ext}" for ext in exts if parts is None or ext in parts]

    def header_files(self):
        return [self.files(p, k, ("jhr", "sqd"))[0] for _, k, p in self.entries]

    def write(self, mkbase, jobs, reuse=False):
        """The bases with mkbase --generate (the small ones several at a time), then the
        areas.bbs that names them all; with reuse, a data set written before is kept."""
        log(f"writing the {self.name} fixtures into {self.work}: 2 areas of {self.messages} "
            f"messages, {self.areas} areas in areas.bbs")
        os.makedirs(os.path.join(self.work, "bases"), exist_ok=True)
        # The two large areas stand in the middle of the list, as a look-up finds them on average.
        self.entries = [(f"BENCH.SMALL.{i:04d}", "J" if i % 2 == 0 else "S",
                         os.path.join(self.work, "bases", f"small{i:04d}"))
                        for i in range(self.areas - 2)]
        middle = len(self.entries) // 2
        self.entries[middle:middle] = [("BENCH.JAM", "J", self.jam),
                                       ("BENCH.SQUISH", "S", self.squish)]
        if reuse and os.path.exists(self.areas_bbs):
            return
        self.write_small_areas(mkbase, jobs, self.entries)
        self.write_areas_bbs()

    def write_small_areas(self, mkbase, jobs, entries):
        """mkbase writes the entries' bases, several at a time; the large ones get the
        fixture's message count, each small one 1 to 50 messages."""
        os.makedirs(os.path.join(self.work, "bases"), exist_ok=True)
        pending = []
        for i, (_, kind, path) in enumerate(entries):
            count = self.messages if path in (self.jam, self.squish) else 1 + i % 50
            pending.append([mkbase, "jam" if kind == "J" else "squish", path,
                            self.generator, str(count), "--seed", str(i + 1)])
        running = []
        while pending or running:
            while pending and len(running) < jobs:
                running.append(subprocess.Popen(pending.pop(0)))
            finished = running.pop(0)
            if finished.wait() != 0:
                raise SystemExit(f"mkbase failed: {' '.join(finished.args)}")

    def write_areas_bbs(self):
        with open(self.areas_bbs, "w") as f:
            f.write("DRAV benchmark system ! Sysop\n")
            for tag, kind, path in self.entries:
                f.write(f"{'!' if kind == 'J' else '$'}{path} {tag} 2:5020/1\n")
        # The fresh files go to the disk now, not while the measurements run.
        os.sync()


# The server


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """dravd with its settings in a temporary XDG_CONFIG_HOME, stopped by its process id."""

    def __init__(self, dravd, fixture, config="config", settings=""):
        self.dravd = dravd
        self.fixture = fixture
        self.config = config
        self.settings = settings  # further lines of the settings file
        self.proc = None
        self.port = 0

    def start(self):
        work = self.fixture.work
        config = os.path.join(work, self.config)
        inbound = os.path.join(work, "inbound")
        os.makedirs(os.path.join(config, "Holmvik"), exist_ok=True)
        os.makedirs(inbound, exist_ok=True)
        for _ in range(5):
            self.port = free_port()
            with open(os.path.join(config, "Holmvik", "NNTPserver.conf"), "w") as f:
                f.write("[config]\n"
                        f"AreasBbsPath={self.fixture.areas_bbs}\n"
                        f"WorkPath={work}/\n"
                        f"MailerInbound={inbound}/\n"
                        f"Port={self.port}\n"
                        # The bench's clients all come from 127.0.0.1.
                        "ConnectionsPerAddress=0\n" + self.settings)
            env = dict(os.environ, XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="offscreen")
            # The event log (a line per connection) goes to a file: a pipe nobody reads would
            # fill up and stop the server.
            with open(self.log_path(), "wb") as errors:
                self.proc = subprocess.Popen([self.dravd], cwd=work, env=env,
                                             stdout=subprocess.DEVNULL, stderr=errors)
            if self.wait_until_listening():
                return
            self.stop()
        raise SystemExit("dravd did not start")

    def wait_until_listening(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                with open(self.log_path(), errors="replace") as f:
                    log(f.read())
                return False
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1.0) as s:
                    s.settimeout(5.0)
                    if s.recv(100).startswith(b"20"):
                        return True
            except OSError:
                time.sleep(0.05)
        return False

    def reload(self, timeout=20.0):
        """SIGHUP, then wait for the log's line that the service serves again."""
        def restarts():
            with open(self.log_path(), errors="replace") as f:
                return f.read().count(" restart: ")
        before = restarts()
        self.proc.send_signal(signal.SIGHUP)
        deadline = time.monotonic() + timeout
        while restarts() == before:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise SystemExit("dravd did not reload")
            time.sleep(0.02)

    def log_path(self):
        return os.path.join(self.fixture.work, f"{self.config}.log")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None

    def cpu_seconds(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime

    def read_bytes(self):
        with open(f"/proc/{self.proc.pid}/io") as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
        return 0

    def reset_peak_rss(self):
        with open(f"/proc/{self.proc.pid}/clear_refs", "w") as f:
            f.write("5")

    def peak_rss(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
        return 0
