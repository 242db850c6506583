# A private INN news server for DRAV's end-to-end tests: Debian's inn2, unpacked by
# scripts/deps.sh, configured in a temp dir and run as innd (feeds) and nnrpd (readers) on loopback.
"""INN as a test peer.

    import inn_peer

    inn_peer.require()
    with inn_peer.Inn(groups=["fido.test"]) as inn:
        inn.start()
        with inn.reader() as r:          # nntplib.NNTP on nnrpd's port
            r.post(...)

Paths
  INN_ROOT                  the unpacked package tree (DRAV_INN_ROOT, else /var/cache/drav/inn2)
  missing_reason()          why INN cannot run here (not unpacked, or not root nor news), or ""
  innfeed_program()         the path of innfeed, for the newsfeeds line of its channel
  require()                 ends the script when INN cannot run: skipped (exit 77) outside CI,
                            failed in CI

Inn(groups, path_host="inn.test", incoming="", newsfeeds="", innfeed="")
                            writes inn.conf (every path under .dir), active, history, newsfeeds
                            (ME, then the lines given), incoming.conf (the peers given, else
                            loopback may feed), innfeed.conf (short retries, then the peers
                            given), readers.conf (loopback reads and posts everything),
                            storage.conf; a context manager that stops the servers and removes
                            the directory.
  .port, .reader_port       innd's port (peers feed here), nnrpd's port (readers post and read)
  .start(same_port=False)   starts innd and nnrpd and waits until both greet; on free ports, or
                            on the ports of the last start
  .stop()                   ctlinnd shutdown, then waits for innd (and its innfeed) to end;
                            nnrpd ends with SIGTERM
  .reader()                 an nntplib.NNTP connected to nnrpd
  .ctlinnd(*args)           runs ctlinnd; gives (exit code, output)
  .log(name)                a log file innd writes in pathlog ("news": a line per article it
                            took or refused; "errlog"); its notices go to syslog
  .run(tool, *args)         runs a program of the package's bin directory with the config
"""
import grp
import nntplib
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

import drav_e2e as e2e

INN_ROOT = os.environ.get("DRAV_INN_ROOT", "/var/cache/drav/inn2")
INN_BIN = os.path.join(INN_ROOT, "usr", "lib", "news", "bin")
INN_LIB = os.path.join(INN_ROOT, "usr", "lib", "news")
PROGRAMS = ("innd", "nnrpd", "innfeed", "makedbz", "ctlinnd")


def missing_reason():
    if not running_as_root() and os.getuid() != pwd.getpwnam("news").pw_uid:
        return "innd runs only as the news user: run the tests as root (as CI does) or as news"
    absent = [name for name in PROGRAMS if not os.access(os.path.join(INN_BIN, name), os.X_OK)]
    if absent:
        return "INN is not unpacked in %s (scripts/deps.sh does it): %s missing" % (INN_ROOT, ", ".join(absent))
    return ""


SKIPPED = 77  # ctest's skip code for the end-to-end tests


def require():
    """Ends a test script that needs INN when INN cannot run here: skipped outside CI, failed
    in CI (CI set), where scripts/deps.sh has unpacked it."""
    reason = missing_reason()
    if not reason:
        return
    if os.environ.get("CI"):
        print("FAIL " + reason)
        sys.exit(1)
    print("skip: " + reason)
    sys.exit(SKIPPED)


def innfeed_program():
    """The innfeed program, for the newsfeeds line of its channel."""
    return os.path.join(INN_BIN, "innfeed")


def running_as_root():
    return os.geteuid() == 0


class Inn:
    def __init__(self, groups, path_host="inn.test", incoming="", newsfeeds="", innfeed=""):
        self.groups = list(groups)
        self.path_host = path_host
        self.incoming = incoming
        self.extra_newsfeeds = newsfeeds
        self.innfeed = innfeed
        self.dir = tempfile.mkdtemp(prefix="drav-inn-")
        self.innd = None
        self.nnrpd = None
        self.port = None
        self.reader_port = None
        # innd insists on the news user and group, whatever inn.conf says: as root the
        # servers and tools are started as news, otherwise the tests must run as news.
        entry = pwd.getpwnam("news")
        self.uid, self.gid = entry.pw_uid, grp.getgrnam("news").gr_gid
        for part in ("etc", "db", "run", "log", "tmp", "spool/articles", "spool/overview",
                     "spool/incoming", "spool/outgoing", "spool/archive", "spool/innfeed", "http",
                     "filter"):
            os.makedirs(self.path(part), exist_ok=True)
        self._write_config()

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    # Configuration.
    def _write(self, relative, text):
        with open(self.path(relative), "w", encoding="ascii") as f:
            f.write(text)

    def _inn_conf(self):
        values = {
            "mta": '"/bin/true %s"',
            "organization": '"DRAV test peer"',
            "ovmethod": "tradindexed",
            "hismethod": "hisv6",
            "pathhost": self.path_host,
            "domain": "test",
            "fromhost": "inn.test",
            "server": "127.0.0.1",
            "pathnews": INN_LIB,
            "pathbin": INN_BIN,
            "pathcontrol": os.path.join(INN_BIN, "control"),
            "pathfilter": self.path("filter"),
            "pathetc": self.path("etc"),
            "pathdb": self.path("db"),
            "pathrun": self.path("run"),
            "pathlog": self.path("log"),
            "pathtmp": self.path("tmp"),
            "pathhttp": self.path("http"),
            "pathspool": self.path("spool"),
            "patharticles": self.path("spool", "articles"),
            "pathoverview": self.path("spool", "overview"),
            "pathincoming": self.path("spool", "incoming"),
            "pathoutgoing": self.path("spool", "outgoing"),
            "patharchive": self.path("spool", "archive"),
            "runasuser": "news",
            "runasgroup": "news",
            "bindaddress": "127.0.0.1",
            "port": str(self.port or 119),
            # FTN messages keep their own dates, however old.
            "artcutoff": "0",
            "enableoverview": "true",
            "wireformat": "true",
            "storeonxref": "true",
            "pgpverify": "false",
            "doinnwatch": "false",
            "docnfsstat": "false",
            "htmlstatus": "false",
            "nnrpdloadlimit": "0",
            "nnrpdcheckart": "true",
            "readerswhenstopped": "false",
            "noreader": "true",
            "status": "0",
            "timer": "0",
            "logipaddr": "true",
            "logsitename": "true",
            "maxconnections": "50",
            "checkincludedtext": "false",
            "addinjectionpostinghost": "false",
            "nicekids": "0",
            "nicennrpd": "0",
            "wipcheck": "5",
            "wipexpire": "10",
            "syntaxchecks": "[ ]",
        }
        return "".join("%s: %s\n" % item for item in values.items())

    def _write_config(self):
        self._write("etc/inn.conf", self._inn_conf())
        self._write("etc/storage.conf", "method tradspool {\n    newsgroups: *\n    class: 0\n}\n")
        # Without peers of the test's own, every connection from loopback may feed innd;
        # readers go to nnrpd's own port.
        self._write("etc/incoming.conf", "streaming: true\nmax-connections: 8\n"
                    + (self.incoming or 'peer ME {\n  hostname: "localhost, 127.0.0.1, ::1"\n}\n'))
        self._write("etc/readers.conf",
                    'auth "loopback" {\n  hosts: "localhost, 127.0.0.1, ::1, stdin"\n'
                    '  default: "<loopback>"\n}\n'
                    'access "loopback" {\n  users: "<loopback>"\n  newsgroups: "*"\n'
                    '  access: RPA\n  addcanlockuser: none\n}\n')
        self._write("etc/newsfeeds", self.newsfeeds())
        self._write("etc/innfeed.conf", self.innfeed_conf())
        for name in ("moderators", "distrib.pats", "distributions", "subscriptions", "localgroups",
                     "control.ctl", "control.ctl.local", "expire.ctl", "nnrpd.track", "passwd.nntp"):
            self._write("etc/" + name, "")
        active = ["control 0000000000 0000000001 n", "control.cancel 0000000000 0000000001 n",
                  "junk 0000000000 0000000001 n"]
        active += ["%s 0000000000 0000000001 y" % group for group in self.groups]
        self._write("db/active", "\n".join(active) + "\n")
        self._write("db/active.times", "")
        self._write("db/newsgroups", "".join("%s\tgated group %s\n" % (g, g) for g in self.groups))
        self._write("db/history", "")

    def newsfeeds(self):
        return "ME:*::\n" + self.extra_newsfeeds

    def innfeed_conf(self):
        # innfeed starts at once, retries a peer that refused it within seconds, holds a burst
        # of articles in memory rather than spooling it to its backlog, and takes up its
        # backlog within a second.
        return ("initial-sleep: 0\ninitial-reconnect-time: 1\nmax-reconnect-time: 2\n"
                "backlog-rotate-period: 1\nbacklog-newfile-period: 1\nbacklog-ckpt-period: 1\nhost-queue-highwater: 1000\n" + self.innfeed)

    # Running.
    def env(self):
        env = dict(os.environ)
        env["INNCONF"] = self.path("etc", "inn.conf")
        env["LD_LIBRARY_PATH"] = INN_LIB
        env["HOME"] = self.dir
        return env

    def _as_user(self):
        if not running_as_root():
            return {}
        return {"user": self.uid, "group": self.gid, "extra_groups": []}

    def run(self, tool, *args, timeout=e2e.DEADLINE):
        done = subprocess.run([os.path.join(INN_BIN, tool), *map(str, args)], env=self.env(), cwd=self.dir,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout,
                              **self._as_user())
        return done.returncode, done.stdout.decode(errors="replace")

    def ctlinnd(self, *args):
        return self.run("ctlinnd", "-t", "30", *args)

    def log(self, name):
        try:
            with open(self.path("log", name), "rb") as f:
                return f.read().decode(errors="replace")
        except FileNotFoundError:
            return ""

    def _own(self):
        if running_as_root():
            for top, dirs, files in os.walk(self.dir):
                for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                    os.lchown(name, self.uid, self.gid)

    def _greets(self, port, code_prefix):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
                s.settimeout(2)
                line = s.makefile("rb").readline()
                return line.startswith(code_prefix)
        except OSError:
            return False

    def _start_innd(self):
        code, output = self.run("makedbz", "-i", "-o", "-f", self.path("db", "history"))
        if code != 0:
            raise RuntimeError("makedbz failed: " + output)
        self.innd_out = open(self.path("innd.out"), "wb")
        self.innd = subprocess.Popen([os.path.join(INN_BIN, "innd"), "-f"],
                                     env=self.env(), cwd=self.dir, stdin=subprocess.DEVNULL,
                                     stdout=self.innd_out, stderr=subprocess.STDOUT, **self._as_user())

    def start(self, same_port=False):
        for _ in range(1 if same_port else 5):
            if not same_port:
                self.port = e2e.free_port()
            self._write("etc/inn.conf", self._inn_conf())
            self._own()
            self._start_innd()
            try:
                e2e.wait_until(lambda: self._innd_ready(), what="innd to greet on port %d" % self.port)
                break
            except AssertionError:
                if same_port or self.innd.poll() is None or "in use" not in self.innd_output():
                    self.stop()
                    raise
        self.start_reader(same_port)

    def innd_output(self):
        try:
            with open(self.path("innd.out"), "rb") as f:
                return f.read().decode(errors="replace")
        except FileNotFoundError:
            return ""

    def _innd_ready(self):
        if self.innd.poll() is not None:
            raise AssertionError("innd ended (%s): %s%s" % (self.innd.returncode, self.innd_output(),
                                                           self.log("errlog")))
        return self._greets(self.port, b"200") and self.ctlinnd("mode")[0] == 0

    def start_reader(self, same_port=False):
        for _ in range(1 if same_port else 5):
            if not same_port:
                self.reader_port = e2e.free_port()
            self.nnrpd_out = open(self.path("nnrpd.out"), "wb")
            self.nnrpd = subprocess.Popen([os.path.join(INN_BIN, "nnrpd"), "-D", "-f", "-n", "-b", "127.0.0.1",
                                           "-p", str(self.reader_port)],
                                          env=self.env(), cwd=self.dir, stdin=subprocess.DEVNULL,
                                          stdout=self.nnrpd_out, stderr=subprocess.STDOUT, **self._as_user())

            def ready():
                if self.nnrpd.poll() is not None:
                    raise AssertionError("nnrpd ended (%s)" % self.nnrpd.returncode)
                return self._greets(self.reader_port, b"20")
            try:
                e2e.wait_until(ready, what="nnrpd to greet on port %d" % self.reader_port)
                return
            except AssertionError:
                if same_port or self.nnrpd.poll() is None:
                    raise

    def reader(self):
        return nntplib.NNTP("127.0.0.1", self.reader_port, timeout=e2e.DEADLINE)

    def stop(self):
        if self.nnrpd is not None and self.nnrpd.poll() is None:
            self.nnrpd.send_signal(signal.SIGTERM)
            self.nnrpd.wait(e2e.DEADLINE)
        if self.innd is not None and self.innd.poll() is None:
            self.ctlinnd("shutdown", "test done")
            try:
                self.innd.wait(e2e.DEADLINE)
            except subprocess.TimeoutExpired:
                self.innd.kill()
                self.innd.wait()
