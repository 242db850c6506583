"""The posting gate against a real tosser: python3's nntplib posts to a running dravd,
Debian's crashmail tosses the packet from the inbound into a JAM area of a test node whose
areas.bbs dravd serves, and the article read back through dravd carries what was posted,
in KOI8-R and in Windows-1251 mode."""
import nntplib
import os
import pathlib
import queue
import re
import shutil
import signal
import string
import subprocess
import sys
import tempfile
import threading
import time

BUILD = pathlib.Path(os.environ["DRAV_BUILD_DIR"])
SOURCE = pathlib.Path(os.environ["DRAV_SOURCE_DIR"])
FIXTURES = SOURCE / "tests" / "e2e" / "fixtures"
DRAVD = BUILD / "ui" / "dravd"

FIDO_ADDRESS = "2:5020/9999"   # the gate's address: crashmail's AKA
PKT_ADDRESS = "2:5020/9999.1"  # the packets' origin: a node crashmail knows
TEARLINE = b"--- DRAV v0.4.1beta(squish)"
DEADLINE = 60

results = {"passed": 0, "failed": 0}


def check(name, condition, detail=""):
    if condition:
        results["passed"] += 1
    else:
        results["failed"] += 1
        print("FAILED: %s %s" % (name, detail), flush=True)
    return condition


class Node:
    """The test node: the mailer inbound, crashmail's configuration and JAM bases, the
    areas.bbs that dravd reads, and dravd's working and settings directories."""

    def __init__(self, root):
        self.root = root
        self.inbound = root / "inbound"
        self.work = root / "work"
        self.flag = root / "posted.flg"
        self.prefs = root / "crashmail.prefs"
        self.log = root / "crashmail.log"
        for d in ("inbound", "outbound", "tmp", "msg", "work", "config"):
            (root / d).mkdir()
        template = string.Template((FIXTURES / "crashmail.prefs.in").read_text())
        self.prefs.write_text(template.substitute(dir=root, aka=FIDO_ADDRESS, peer=PKT_ADDRESS))
        (root / "areas.bbs").write_bytes(
            b"; areas of the test node\r\n"
            + b"!%s FIDO.TEST\r\n" % bytes(root / "msg" / "fidotest")
            + b"!%s RU.TEST\r\n" % bytes(root / "msg" / "rutest"))

    def write_settings(self, encoding):
        folder = self.root / "config" / "Holmvik"
        folder.mkdir(exist_ok=True)
        values = {
            "UseFQDN": "0",
            "Encoding": encoding,
            "AreasBbsPath": self.root / "areas.bbs",
            "WorkPath": "%s/" % self.work,
            "MailerInbound": "%s/" % self.inbound,
            "Port": "0",
            "FidoAddress": FIDO_ADDRESS,
            "PktAddress": PKT_ADDRESS,
            "AllowAddrMask": "*",
            "DenyAddrMask": "",
            "PostAddrMask": "127.0.0.1",
            "PostFlag": self.flag,
        }
        text = "[config]\n" + "".join('%s="%s"\n' % item for item in values.items())
        (folder / "NNTPserver.conf").write_text(text)

    def toss(self):
        """Runs crashmail's TOSS; gives its exit code and the lines it added to its log."""
        before = self.log.read_bytes() if self.log.exists() else b""
        run = subprocess.run(["crashmail", "SETTINGS", str(self.prefs), "TOSS"],
                             capture_output=True, timeout=DEADLINE)
        return run.returncode, self.log.read_bytes()[len(before):].splitlines()


class Dravd:
    """dravd on a free port of 127.0.0.1, with the node's settings; its "serving" lines
    tell the port and the number of areas, at start and after each SIGHUP restart."""

    def __init__(self, node):
        env = dict(os.environ, XDG_CONFIG_HOME=str(node.root / "config"), QT_QPA_PLATFORM="offscreen")
        self.process = subprocess.Popen([str(DRAVD)], cwd=node.work, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.port, self.areas = self.wait_serving()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)

    def wait_serving(self):
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            try:
                line = self.lines.get(timeout=max(0.1, end - time.monotonic()))
            except queue.Empty:
                break
            match = re.match(rb"dravd: serving (\d+) areas on port (\d+)", line)
            if match:
                return int(match.group(2)), int(match.group(1))
        raise RuntimeError("dravd did not start serving")

    def restart(self):
        self.process.send_signal(signal.SIGHUP)
        self.port, self.areas = self.wait_serving()

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def post(port, lines):
    with nntplib.NNTP("127.0.0.1", port, timeout=DEADLINE) as reader:
        try:
            return reader.post(lines)
        except nntplib.NNTPError as error:
            return str(error)


def read_article(port, group, number):
    with nntplib.NNTP("127.0.0.1", port, timeout=DEADLINE) as reader:
        _, count, _, _, _ = reader.group(group)
        _, info = reader.article(number)
        return count, info.lines


def split_article(lines):
    empty = lines.index(b"")
    head = {}
    for line in lines[:empty]:
        name, _, value = line.partition(b": ")
        head[name.decode()] = value
    return head, lines[empty + 1:]


def posted_article(group, subject, body, charset):
    return [
        b"Newsgroups: " + group.encode(),
        b"From: Olga Ivanova <olga@example.org>",
        b"Subject: " + subject.encode(charset),
        b"X-Comment-To: Ivan Petrov",
        b"Message-ID: <%s@example.org>" % group.lower().replace(".", "").encode(),
        b"Organization: Test Node",
        b"Content-Type: text/plain; charset=" + charset.encode(),
        b"",
    ] + [line.encode(charset) for line in body]


def check_packet_written(name, node, posts):
    names = sorted(os.listdir(node.inbound))
    check(name + ": one .pkt in the inbound, no temporary file", len(names) == 1
          and re.fullmatch(r"[0-9A-F]{8}\.pkt", names[0]), names)
    flag = node.flag.read_bytes().split(b"\r\n") if node.flag.exists() else []
    check(name + ": flag file has a line per post", flag == [bytes(node.flag)] * posts + [b""], flag)


def check_toss(name, node, imported):
    code, log = node.toss()
    check(name + ": crashmail ends well", code == 0, code)
    warnings = [line for line in log if line.startswith(b"!")]
    check(name + ": no warning in crashmail's log", not warnings, warnings)
    check(name + ": crashmail imported the message",
          any(re.search(rb"Imported messages:\s+%d\b" % imported, line) for line in log), log)
    check(name + ": nothing bad", any(re.search(rb"Bad messages:\s+0\b", line) for line in log)
          and not (node.root / "msg" / "bad.jhr").exists(), log)
    check(name + ": inbound emptied", os.listdir(node.inbound) == [], os.listdir(node.inbound))


def check_served(name, article, group, subject, body, charset):
    head, text = split_article(article)
    content = "koi8-r" if charset == "koi8-r" else "Windows-1251"
    check(name + ": Newsgroups", head.get("Newsgroups") == group.encode(), head)
    check(name + ": From", head.get("From") == b'"Olga Ivanova" <olga@example.org>', head)
    check(name + ": Subject", head.get("Subject") == subject.encode(charset), head)
    check(name + ": Content-Type", head.get("Content-Type") == b"text/plain; charset=" + content.encode(), head)
    check(name + ": sender and receiver", text[:2] == [b"Olga Ivanova wrote to Ivan Petrov:", b""], text[:2])
    expected = ([b"From: Olga Ivanova <olga@example.org>", b""] + [line.encode(charset) for line in body]
                + [b"", TEARLINE, b" * Origin: Test Node (%s)" % FIDO_ADDRESS.encode()])
    check(name + ": body, tearline and origin", text[2:] == expected, text[2:])
    check(name + ": no SEEN-BY or PATH lines",
          not [line for line in text if b"SEEN-BY" in line or b"PATH" in line], text)


def main():
    if shutil.which("crashmail") is None:
        print("crashmail is not installed (scripts/deps.sh installs it)")
        print("0 passed, 1 failed")
        return 1
    koi_subject, koi_body = "Привет из KOI8-R", ["Первая строка, по-русски.", ".точка в начале", "конец"]
    win_subject, win_body = "Привет из Windows-1251", ["Вторая статья.", "..две точки", "всё"]
    with tempfile.TemporaryDirectory() as tmp:
        node = Node(pathlib.Path(tmp))

        node.write_settings("KOI")
        dravd = Dravd(node)
        try:
            reply = post(dravd.port, posted_article("FIDO.TEST", koi_subject, koi_body, "koi8-r"))
            check("koi: POST answered 240", reply.startswith("240"), reply)
            check("koi: work file kept in CP866",
                  koi_body[0].encode("cp866") in (node.work / "post.msg").read_bytes())
            check_packet_written("koi", node, 1)
            check_toss("koi", node, 1)
            dravd.restart()
            check("koi: the tossed area is served", dravd.areas == 1, dravd.areas)
            count, article = read_article(dravd.port, "FIDO.TEST", 1)
            check("koi: one article in the area", count == 1, count)
            check_served("koi", article, "FIDO.TEST", koi_subject, koi_body, "koi8-r")
        finally:
            dravd.stop()

        node.write_settings("WIN")
        dravd = Dravd(node)
        try:
            reply = post(dravd.port, posted_article("RU.TEST", win_subject, win_body, "cp1251"))
            check("win: POST answered 240", reply.startswith("240"), reply)
            check_packet_written("win", node, 2)
            check_toss("win", node, 1)
            dravd.restart()
            check("win: both areas served", dravd.areas == 2, dravd.areas)
            count, article = read_article(dravd.port, "RU.TEST", 1)
            check("win: one article in the area", count == 1, count)
            check_served("win", article, "RU.TEST", win_subject, win_body, "cp1251")
            _, article = read_article(dravd.port, "FIDO.TEST", 1)
            check_served("win: the KOI8-R post", article, "FIDO.TEST", koi_subject, koi_body, "cp1251")
        finally:
            dravd.stop()

    print("%d passed, %d failed" % (results["passed"], results["failed"]))
    return 1 if results["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
