# A crashmail-tossed JAM base for the benchmarks: packets of echomail of about 1 KB a message
# written here and tossed by Debian's crashmail, and the changes a tosser makes to a live base.
"""Imported by run.py; not run on its own.

TossedBase(work, tag).write(count) tosses count messages into a fresh JAM base; append()
tosses one more, touch() gives every base file a new modification time and nothing else,
rewrite_subject() changes one byte of a subject in place in the header file, as a tool that
edits a message does.
"""

import os
import random
import shutil
import struct
import subprocess
import time

from bench_support import Fixture, log

GATE = "2:5020/9999"
UPLINK = "2:5020/9999.1"
WORDS = ("fido node echo point mailer tosser packet route zone net hub sysop area message reply "
         "modem line board user file link boss poll crash hold direct uucp gate news reader time "
         "about with from that this have will what there their when which would could other").split()


def address(text):
    zone, rest = text.split(":")
    net, rest = rest.split("/")
    node, _, point = rest.partition(".")
    return int(zone), int(net), int(node), int(point or 0)


def packet(messages):
    """A type 2+ packet from the uplink to the gate holding the messages, each a list of the
    header's names, subject and text lines."""
    oz, onet, onode, opoint = address(UPLINK)
    dz, dnet, dnode, dpoint = address(GATE)
    out = [struct.pack("<12H", onode, dnode, 2026, 11, 22, 12, 0, 0, 0, 2, onet, dnet),
           b"\0" * 10, struct.pack("<4H", oz, dz, 0, 0x0100), b"\0\0",
           struct.pack("<5H", 1, oz, dz, opoint, dpoint), b"\0" * 4]
    for number, (sender, subject, lines) in enumerate(messages):
        day = 1 + number % 28
        out.append(struct.pack("<7H", 2, onode, dnode, onet, dnet, 0, 0))
        out.append(b"%02d Nov 26  12:%02d:%02d\0" % (day, number // 60 % 60, number % 60))
        out.append(b"All\0" + sender + b"\0" + subject + b"\0" + b"\r".join(lines) + b"\r\0")
    out.append(b"\0\0")
    return b"".join(out)


def echomail(tag, serial, rng):
    """One message of about 1 KB as an uplink sends it; a third are replies to an earlier one."""
    sender = b"Sysop %d" % rng.randrange(500)
    subject = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(2, 8))).encode()
    lines = [b"AREA:" + tag.encode(), b"\x01MSGID: 2:5020/%d %08x" % (serial % 97 + 1, serial)]
    if serial > 10 and rng.random() < 0.33:
        parent = rng.randrange(1, serial)
        lines.append(b"\x01REPLY: 2:5020/%d %08x" % (parent % 97 + 1, parent))
        subject = b"Re: " + subject
    lines.append(b"\x01CHRS: CP866 2")
    size = 0
    while size < rng.randrange(600, 1100):
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(6, 13))).encode()
        lines.append(line)
        size += len(line) + 1
    lines += [b"--- bench tosser", b" * Origin: a bench node (2:5020/%d)" % (serial % 97 + 1),
              b"SEEN-BY: 5020/1 9999", b"\x01PATH: 5020/1"]
    return sender, subject, lines


class TossedBase:
    """The JAM base of one area as crashmail tosses it, in work/tossed/."""

    def __init__(self, work, tag):
        self.tag = tag
        self.dir = os.path.join(work, "tossed")
        self.path = os.path.join(self.dir, "base")
        self.inbound = os.path.join(self.dir, "inbound")
        self.serial = 0
        self.rng = random.Random(27)
        self.flip = 0
        self.created = 0
        self.changes = 0

    def files(self):
        return [f"{self.path}.{ext}" for ext in ("jhr", "jdx", "jdt", "jlr") if os.path.exists(f"{self.path}.{ext}")]

    def config(self):
        def q(path):
            return f'"{path}"'
        lines = ['SYSOP "Bench"', "LOGFILE " + q(os.path.join(self.dir, "crashmail.log")), "LOGLEVEL 1",
                 "DUPEMODE IGNORE", "DEFAULTZONE 2", "INBOUND " + q(self.inbound),
                 "OUTBOUND " + q(os.path.join(self.dir, "outbound")), "TEMPDIR " + q(os.path.join(self.dir, "tmp")),
                 "CREATEPKTDIR " + q(os.path.join(self.dir, "tmp")),
                 "PACKETDIR " + q(os.path.join(self.dir, "packets")),
                 "STATSFILE " + q(os.path.join(self.dir, "stats")), "AKA " + GATE, 'DOMAIN "FidoNet"',
                 f'NODE {UPLINK} "" ""', f'NETMAIL "NETMAIL" {GATE} JAM ' + q(os.path.join(self.dir, "netmail")),
                 f'AREA "BAD" {GATE} JAM ' + q(os.path.join(self.dir, "bad")),
                 f'AREA "{self.tag}" {GATE} JAM ' + q(self.path), "EXPORT " + UPLINK]
        return "\n".join(lines) + "\n"

    def toss(self, count, per_packet=5000):
        """Writes count new messages into packets in the inbound and has crashmail toss them."""
        for start in range(0, count, per_packet):
            batch = []
            for _ in range(min(per_packet, count - start)):
                self.serial += 1
                batch.append(echomail(self.tag, self.serial, self.rng))
            with open(os.path.join(self.inbound, "%08x.pkt" % self.serial), "wb") as f:
                f.write(packet(batch))
        settings = os.path.join(self.dir, "crashmail.prefs")
        done = subprocess.run(["crashmail", "SETTINGS", settings, "TOSS"], cwd=self.dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0 or os.listdir(self.inbound):
            raise SystemExit("crashmail did not toss: " + done.stdout.decode("latin-1")[-500:])
        self.mend_fixed_header()

    def mend_fixed_header(self):
        """crashmail 1.7 on 64-bit machines counts into the base's fixed header with the bytes
        of its fields sign-extended: past 127 messages the message count, the creation date
        and the password CRC are garbage, and a reader that checks the count against the
        index refuses the base. The fields are written as the base's maker wrote them, the
        count being the index's and the change counter one more."""
        with open(self.path + ".jdx", "rb") as f:
            count = len(f.read()) // 8
        with open(self.path + ".jhr", "r+b") as f:
            f.seek(4)
            self.changes += 1
            f.write(struct.pack("<4I", self.created, self.changes, count, 0xFFFFFFFF))

    def write(self, count, mkbase):
        """A fresh base of count messages. The base is made empty first, as a node's sysop
        makes an area: crashmail's own new bases carry no usable message count."""
        shutil.rmtree(self.dir, ignore_errors=True)
        for sub in ("inbound", "outbound", "tmp", "packets"):
            os.makedirs(os.path.join(self.dir, sub))
        subprocess.run([mkbase, "jam", self.path], input=b"", check=True, stdout=subprocess.DEVNULL)
        with open(self.path + ".jhr", "rb") as f:
            self.created = struct.unpack_from("<I", f.read(8), 4)[0]
        with open(os.path.join(self.dir, "crashmail.prefs"), "w") as f:
            f.write(self.config())
        self.toss(count)

    def resume(self, count):
        """A base written before by write(count): new messages go on after it."""
        self.serial = count
        self.rng = random.Random(27 + count)
        with open(self.path + ".jhr", "rb") as f:
            self.created, self.changes = struct.unpack_from("<2I", f.read(12), 4)

    def append(self):
        self.toss(1)

    def settle(self, seconds=2.5):
        """Waits until every base file was last changed so long ago that a server's checks of
        it count it as settled (a change just before may keep its stamp, so fresh files are
        checked anew at every command): the warm rows measure warm files."""
        while True:
            left = max(os.path.getmtime(path) for path in self.files()) + seconds - time.time()
            if left <= 0:
                return
            time.sleep(min(left, 0.1))

    def touch(self):
        for path in self.files():
            os.utime(path)

    def rewrite_subject(self, number=None):
        """One byte of the subject of the message of that number (the middle one by default)
        changed in place, alternately to two values: same length, same place."""
        with open(self.path + ".jdx", "rb") as f:
            index = f.read()
        count = len(index) // 8
        number = number or count // 2
        header_at = struct.unpack_from("<I", index, (number - 1) * 8 + 4)[0]
        with open(self.path + ".jhr", "r+b") as f:
            f.seek(header_at)
            head = f.read(76)
            if head[:4] != b"JAM\0":
                raise SystemExit(f"no JAM header at {header_at}")
            subfields = struct.unpack_from("<I", head, 8)[0]
            data = f.read(subfields)
            at = 0
            while at + 8 <= len(data):
                kind, length = struct.unpack_from("<H2xI", data, at)
                if kind == 6 and length > 0:  # the subject
                    self.flip ^= 1
                    f.seek(header_at + 76 + at + 8)
                    f.write(b"X" if self.flip else b"Y")
                    return
                at += 8 + length
        raise SystemExit(f"message {number} has no subject")


class TossedFixture(Fixture):
    """The tossed base among small areas up to the area count, as a node carries them: the
    large area in the middle of areas.bbs."""

    def __init__(self, work, messages, areas):
        # The small areas are written by mkbase as in the other data sets.
        super().__init__(work, messages, areas, "tossed", "--echomail")
        self.base = TossedBase(work, "BENCH.TOSSED")
        self.jam = self.base.path

    def write(self, mkbase, jobs, reuse=False):
        written = reuse and os.path.exists(self.areas_bbs)
        smalls = [(f"BENCH.SMALL.{i:04d}", "J" if i % 2 == 0 else "S",
                   os.path.join(self.work, "bases", f"small{i:04d}")) for i in range(self.areas - 1)]
        self.entries = list(smalls)
        self.entries[len(smalls) // 2:len(smalls) // 2] = [("BENCH.TOSSED", "J", self.jam)]
        if written:
            self.base.resume(self.messages)
            return
        log(f"writing the tossed fixtures into {self.work}: crashmail tosses {self.messages} messages, "
            f"{self.areas} areas in areas.bbs")
        self.base.write(self.messages, mkbase)
        self.write_small_areas(mkbase, jobs, smalls)
        self.write_areas_bbs()
