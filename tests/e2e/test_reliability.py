# The reliability suite: a real dravd on large fixture bases, pushed by eight newsreaders at
# once, broken by slow and hostile peers and by changing files, with every post accounted for;
# prints one summary table at its end and fails on any fault, crash or hang.
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from reliability_checks import Area, Stats  # noqa: E402
from reliability_files import run_files  # noqa: E402
from reliability_hostile import make_hostile, run_hostile  # noqa: E402
from reliability_load import PostLedger, run_load  # noqa: E402
from reliability_node import DRAVD, MKBASE, SANITIZED, Node  # noqa: E402
from reliability_peers import run_peers, stop_in_reply  # noqa: E402
from reliability_toss import toss  # noqa: E402

MESSAGES = 20000 if SANITIZED else 30000
LOAD_SECONDS = int(os.environ.get("DRAV_RELIABILITY_LOAD_SECONDS", 20 if SANITIZED else 60))
FILLER_AREAS = 400
SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer")


def build_node():
    """The bases and areas.bbs of the test node; gives the node, its areas, and where the
    pristine copies of the fault areas are."""
    node = Node()
    root = node.root
    make_base = node.make_base
    bases = os.path.join(root, "bases")
    pristine = os.path.join(root, "pristine")
    os.makedirs(pristine)
    make_base("J", os.path.join(bases, "RelyJam"), MESSAGES, seed=1)
    make_base("S", os.path.join(bases, "RelySquish"), MESSAGES, seed=2)
    make_base("J", os.path.join(bases, "small"), 25, seed=5)
    originals = {}
    for tag, kind, name, seed in (("FAULT.JAM", "J", "FaultJam", 3), ("FAULT.SQUISH", "S", "FaultSquish", 4)):
        make_base(kind, os.path.join(pristine, name), 1500, seed=seed)
        originals[tag] = os.path.join(pristine, name)
    hostile = make_hostile(node, bases)
    layout = [("RELY.JAM", "J", os.path.join(bases, "RelyJam")),
              ("RELY.SQUISH", "S", os.path.join(bases, "RelySquish")),
              ("FAULT.JAM", "J", os.path.join(bases, "FaultJam")),
              ("FAULT.SQUISH", "S", os.path.join(bases, "FaultSquish"))]
    layout += hostile
    layout += [("FILL.%04d" % i, "J", os.path.join(bases, "small")) for i in range(FILLER_AREAS)]
    for tag, path in originals.items():
        for ext in (".jhr", ".jdx", ".jdt", ".jlr", ".sqd", ".sqi"):
            if os.path.exists(path + ext):
                shutil.copyfile(path + ext, os.path.join(bases, os.path.basename(path)) + ext)
    node.write_areas(layout)
    listed = [Area(tag, kind, base) for tag, kind, base in layout]
    return node, listed, originals


def sanitizer_reports(root):
    """Sanitizer reports in the standard error of every dravd the run started."""
    found = set()
    for name in os.listdir(root):
        if name.startswith("dravd.") and name.endswith(".err"):
            with open(os.path.join(root, name), encoding="latin-1") as f:
                text = f.read()
            found.update(mark for mark in SANITIZER_MARKS if mark in text)
    return sorted(found)


class Run:
    def __init__(self):
        self.node = None
        self.root = None
        self.stats = Stats()
        self.ledger = PostLedger()
        self.figures = {}

    def phase(self, name, action):
        """Runs one phase; a dravd that died in it counts as a crash and is started again."""
        started = time.monotonic()
        try:
            result = action()
        except Exception as err:  # a fault of the harness itself is reported like any other
            self.stats.fail(name, "%s: %s" % (type(err).__name__, err))
            result = None
        self.figures[name + " seconds"] = time.monotonic() - started
        if not self.node.alive():
            self.stats.add("crashes")
            self.stats.fail(name, "dravd died (status %r): %s" % (self.node.returncode(),
                                                                   self.node.stderr_tail(1500)))
            self.node.start()
        return result

    def main(self):
        self.node, listed, originals = build_node()
        self.root = self.node.root
        node = self.node
        node.start()
        by_tag = {a.tag: a for a in listed}
        load_areas = [by_tag["RELY.JAM"], by_tag["RELY.SQUISH"]]
        held = self.phase("load", lambda: run_load(node, load_areas, listed, self.ledger, self.stats,
                                                     LOAD_SECONDS, SANITIZED))
        self.figures["held"] = held or 0
        self.phase("slow and broken peers", lambda: run_peers(node, by_tag["RELY.JAM"], listed, self.stats,
                                                               SANITIZED))
        self.phase("file faults", lambda: run_files(node, [by_tag["FAULT.JAM"], by_tag["FAULT.SQUISH"]],
                                                   originals, listed, by_tag["RELY.JAM"], self.ledger,
                                                   self.stats))
        self.phase("hostile texts", lambda: run_hostile(node, [a for a in listed if a.tag.startswith("HOSTILE")],
                                                       self.stats))
        try:
            status = stop_in_reply(node, by_tag["RELY.JAM"])
        except (AssertionError, OSError, TimeoutError) as err:
            status = "%s: %s" % (type(err).__name__, err)
        if status == "hang":
            self.stats.add("hangs")
        if status != 0:
            self.stats.fail("stop", "dravd ended with status %r on SIGTERM: %s" % (status, node.stderr_tail(1500)))
        reports = sanitizer_reports(self.root)
        if reports:
            self.stats.add("crashes")
            self.stats.fail("sanitizer", "reports in dravd's standard error: %s" % ", ".join(reports))
        accepted, refused = self.ledger.tokens(240), self.ledger.tokens(441)
        figures, faults = toss(self.root, node.inbound, accepted, refused)
        for fault in faults:
            self.stats.fail("nothing lost", fault)
        self.figures.update(figures)
        return self.summary(accepted, refused)

    def summary(self, accepted, refused):
        s, f = self.stats, self.figures
        hangs = s.get("hangs")
        rows = [
            ("load held", "%d of 8 readers for %d s: %d commands, %d overview lines; %d extra connections refused"
             % (f["held"], LOAD_SECONDS, s.get("load commands"), s.get("overview lines"),
                s.get("extra connections refused"))),
            ("faults survived", "%d (stalled reader: RSS +%.1f MiB)"
             % (s.get("faults survived"), s.get("stalled reply growth MiB"))),
            ("bad inputs tried", "%d bytes" % s.get("bad inputs") + ", %d articles of hostile stored texts served" % s.get("hostile messages")),
            ("posts accepted / refused", "%d answered 240, %d answered 441" % (len(accepted), len(refused))),
            ("packets found / tossed", "%d in the inbound, %d messages tossed by crashmail"
             % (f.get("packets", 0), f.get("tossed", 0))),
            ("crashes / hangs", "%d / %d" % (s.get("crashes"), hangs)),
            ("faults found", "%d" % len(s.failures)),
        ]
        width = max(len(r[0]) for r in rows)
        print("\nreliability summary (%s build, %d messages per area)" % ("ASan" if SANITIZED else "normal", MESSAGES))
        print("-" * (width + 64))
        for name, value in rows:
            print("%-*s | %s" % (width, name, value))
        print("-" * (width + 64))
        for failure in s.failures:
            print("FAULT " + failure[:2000])
        return 0 if not s.failures and not s.get("crashes") and not hangs else 1


def main():
    missing = [p for p in (DRAVD, MKBASE) if not os.access(p, os.X_OK)]
    if missing:
        print("reliability: not built yet, skipped: " + ", ".join(missing))
        return 0
    run = Run()
    try:
        result = run.main()
    finally:
        if run.node is not None:
            run.node.kill()
    if result == 0:
        shutil.rmtree(run.root, ignore_errors=True)
    else:
        print("files kept in " + run.root)
    return result


if __name__ == "__main__":
    sys.exit(main())
