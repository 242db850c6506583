# "Nothing lost" for the reliability suite: the packets in the inbound are counted against
# the 240 replies, then Debian's crashmail tosses them and each posted article must arrive
# exactly once in its area, with nothing in the bad area and no complaint in the log.
import collections
import re
import os
import shutil
import subprocess

from reliability_bases import jam_messages
from reliability_node import FIDO_ADDRESS, PKT_ADDRESS

COMPLAINTS = ("error", "warning", "unknown", "insecure", "corrupt", "skipp", "failed", "bad packet", "renam",
              "not allowed", "unable", "cannot", "can't", "missing")


def counter(log, name):
    found = re.findall(name + r":\s+(\d+)", log)
    return int(found[-1]) if found else None


def crashmail_config(toss_dir, inbound, tags):
    def q(path):
        return '"%s"' % path
    lines = [
        'SYSOP "Reliability"',
        "LOGFILE " + q(os.path.join(toss_dir, "crashmail.log")),
        "LOGLEVEL 6",
        "DUPEFILE %s 200" % q(os.path.join(toss_dir, "dupes")),
        "DUPEMODE BAD",
        "DEFAULTZONE 2",
        "INBOUND " + q(inbound),
        "OUTBOUND " + q(os.path.join(toss_dir, "outbound")),
        "TEMPDIR " + q(os.path.join(toss_dir, "tmp")),
        "CREATEPKTDIR " + q(os.path.join(toss_dir, "tmp")),
        "PACKETDIR " + q(os.path.join(toss_dir, "packets")),
        "STATSFILE " + q(os.path.join(toss_dir, "stats")),
        "AKA " + FIDO_ADDRESS,
        'DOMAIN "FidoNet"',
        'NODE %s "" ""' % PKT_ADDRESS,
        'NETMAIL "NETMAIL" %s JAM %s' % (FIDO_ADDRESS, q(os.path.join(toss_dir, "netmail"))),
        'AREA "BAD" %s JAM %s' % (FIDO_ADDRESS, q(os.path.join(toss_dir, "bad"))),
    ]
    for tag in tags:
        lines.append('AREA "%s" %s JAM %s' % (tag, FIDO_ADDRESS, q(toss_base(toss_dir, tag))))
        lines.append("EXPORT " + PKT_ADDRESS)
    return "\n".join(lines) + "\n"


def toss_base(toss_dir, tag):
    return os.path.join(toss_dir, tag.lower().replace(".", "_"))


def toss(root, inbound, accepted, refused):
    """accepted and refused: (token, tag) of the posts answered 240 and 441. Gives a record
    of the figures and a list of faults found."""
    faults = []
    names = sorted(os.listdir(inbound))
    packets = [n for n in names if n.lower().endswith(".pkt")]
    others = [n for n in names if n not in packets]
    result = {"packets": len(packets), "tossed": 0}
    if others:
        faults.append("files other than packets left in the inbound: %r" % others[:10])
    if len(packets) != len(accepted):
        faults.append("%d packets in the inbound for %d posts answered 240" % (len(packets), len(accepted)))
    toss_dir = os.path.join(root, "toss")
    shutil.rmtree(toss_dir, ignore_errors=True)
    for sub in ("outbound", "tmp", "packets"):
        os.makedirs(os.path.join(toss_dir, sub))
    tags = sorted({tag for _t, tag in accepted + refused})
    config = os.path.join(toss_dir, "crashmail.prefs")
    with open(config, "w") as f:
        f.write(crashmail_config(toss_dir, inbound.rstrip("/"), tags))
    run = subprocess.run(["crashmail", "SETTINGS", config, "TOSS"], cwd=toss_dir, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    output = run.stdout.decode("latin-1", "replace")
    try:
        with open(os.path.join(toss_dir, "crashmail.log"), encoding="latin-1") as f:
            log = f.read()
    except OSError:
        log = ""
    if run.returncode != 0:
        faults.append("crashmail TOSS exited %d: %s" % (run.returncode, output[-500:]))
    complaints = [l for l in (output + "\n" + log).splitlines()
                  if l.startswith("!") or any(word in l.lower() for word in COMPLAINTS)]
    for name, want in (("Imported messages", len(accepted)), ("Bad messages", 0), ("Duplicate messages", 0)):
        if counter(log, name) != want:
            complaints.append("%s: %r, expected %d" % (name, counter(log, name), want))
    if complaints:
        faults.append("crashmail complained: %r" % complaints[:5])
    left = [n for n in os.listdir(inbound)]
    if left:
        faults.append("crashmail left in the inbound: %r" % left[:10])
    bad = jam_messages(os.path.join(toss_dir, "bad"), trust_header=False)
    netmail = jam_messages(os.path.join(toss_dir, "netmail"), trust_header=False)
    if bad or netmail:
        faults.append("%d messages in the bad area and %d in netmail" % (len(bad), len(netmail)))
    arrived = collections.Counter()
    for tag in tags:
        for message in jam_messages(toss_base(toss_dir, tag), trust_header=False).values():
            if message is not None:
                arrived[(message.subject.decode("latin-1"), tag)] += 1
    result["tossed"] = sum(arrived.values())
    for token, tag in accepted:
        if arrived[(token, tag)] != 1:
            faults.append("post %s answered 240 arrived %d times in %s" % (token, arrived[(token, tag)], tag))
    for token, tag in refused:
        if arrived[(token, tag)]:
            faults.append("post %s answered 441 arrived in %s" % (token, tag))
    return result, faults
