# Faults of the files for the reliability suite: bases rewritten, truncated, appended to or
# deleted while they are served, areas.bbs changing between reloads, and a mailer inbound
# that is missing, not a directory or full, and a posting flag whose directory is missing.
import os
import random
import shutil
import threading

from drav_e2e import Closed, FramingError
from reliability_bases import base_exists
from reliability_checks import check, check_article, check_group, check_list, check_xover, run_steps
from reliability_load import article_lines, send_article
from reliability_nntp import check_overview, split_article
from reliability_node import EXTENSIONS, session, wait_for

MULTI = (215, 220, 221, 224)


def files_of(area):
    return [area.base + ext for ext in EXTENSIONS[area.kind] if os.path.exists(area.base + ext)]


class Browser(threading.Thread):
    """Reads one area in a loop while its files change; checks the framing of every reply."""

    def __init__(self, node, area, rng):
        super().__init__(daemon=True)
        self.node, self.area, self.rng = node, area, rng
        self.done = threading.Event()
        self.commands = 0
        self.error = None

    def run(self):
        try:
            with session(self.node, timeout=120) as c:
                while not self.done.is_set():
                    self.browse(c)
                    self.commands += 1
        except (FramingError, Closed, TimeoutError, OSError, ValueError) as err:
            self.error = "%s: %s" % (type(err).__name__, err)

    def browse(self, c):
        code, text, _ = c.ask("GROUP " + self.area.tag)
        if code == 411 and not base_exists(self.area.kind, self.area.base):
            return  # a deleted base is no group until its files are back
        check(code == 211 and text.endswith(self.area.tag.encode()), "GROUP answered %d %r", code, text)
        count = int(text.split()[0])
        top = max(count, 1) + 5
        code, _t, lines = c.ask("XOVER 1-%d" % top, MULTI)
        check(code == 224, "XOVER answered %d", code)
        for line in lines:
            check_overview(line, 1, top)
        code, _t = c.ask("ARTICLE %d" % self.rng.randint(1, top))[:2]
        check(code in (220, 423), "ARTICLE answered %d", code)
        if code == 220:
            split_article(c.block())
        code, _t, lines = c.ask("XHDR SUBJECT 1-%d" % top, MULTI)
        check(code == 221, "XHDR answered %d", code)


def strict_read(node, area):
    """Everything a reader sees of a settled base matches the base's files; a base that
    cannot be read is no group."""
    area.reload()
    with session(node) as c:
        code, text, _ = c.ask("GROUP " + area.tag)
        if not area.readable:
            check(code == 411, "GROUP of a base that cannot be read answered %d", code)
            return
        check(code == 211, "GROUP answered %d", code)
        check_group(text, area)
        code, _t, lines = c.ask("XOVER 1-%d" % (area.count + 3), MULTI)
        check(code == 224, "XOVER answered %d", code)
        check_xover(lines, area, 1, area.count + 3)
        for number in area.present[:: max(1, len(area.present) // 10)]:
            code, text = c.ask("ARTICLE %d" % number)[:2]
            check(code == 220, "ARTICLE %d answered %d", number, code)
            check_article(text, c.block(), area, number)
        # Messages the index no longer points to: 423, and NEXT steps over them.
        for number in [n for n, m in area.messages.items() if m is None]:
            code = c.ask("ARTICLE %d" % number)[0]
            check(code == 423, "ARTICLE %d of a deleted message answered %d", number, code)
            following = [n for n in area.present if n > number][:1]
            code, text = c.ask("NEXT")[:2]
            if following:
                check(code == 223 and text.startswith(b"%d <" % following[0]),
                      "NEXT after the deleted %d answered %d %r", number, code, text)
            else:
                check(code == 421, "NEXT after the deleted last %d answered %d", number, code)


def rewrite_in_place(area, source):
    """The tosser writes new contents into the same files (no rename)."""
    for ext in EXTENSIONS[area.kind]:
        if os.path.exists(source + ext):
            with open(source + ext, "rb") as src, open(area.base + ext, "r+b" if os.path.exists(area.base + ext) else "wb") as dst:
                data = src.read()
                dst.seek(0)
                dst.write(data)
                dst.truncate()


def truncate(area, rng):
    for path in files_of(area):
        with open(path, "r+b") as f:
            f.truncate(rng.choice([0, os.path.getsize(path) // 2, max(0, os.path.getsize(path) - 7)]))


def append(area, rng):
    for path in files_of(area):
        with open(path, "ab") as f:
            f.write(bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 5000))))


def delete_messages(area, rng):
    """The tosser deletes some JAM messages: their index records point nowhere."""
    with open(area.base + ".jdx", "r+b") as f:
        records = len(f.read()) // 8
        for n in rng.sample(range(records), min(records, 12)):
            f.seek(n * 8 + 4)
            f.write(b"\xff\xff\xff\xff")


def delete(area, _rng):
    for path in files_of(area):
        os.unlink(path)


def base_faults(node, areas, pristine, stats, rng):
    """Each fault applied while a reader browses the area; afterwards the server goes on and
    serves what the files then hold."""
    for area in areas:
        spare = pristine[area.tag] + ".other"
        node.make_base(area.kind, spare, 700, seed=99)
        faults = ("rewrite", "delete messages", "truncate", "append", "delete")
        for fault in faults if area.kind == "J" else [f for f in faults if f != "delete messages"]:
            restore(area, pristine[area.tag])
            browser = Browser(node, area, random.Random(rng.getrandbits(32)))
            browser.start()
            wait_for(lambda: browser.commands >= 1 or browser.error or not browser.is_alive(), 120, "browsing")
            mark = browser.commands
            if fault == "rewrite":
                rewrite_in_place(area, spare)
            else:
                {"delete messages": delete_messages, "truncate": truncate, "append": append,
                 "delete": delete}[fault](area, rng)
            wait_for(lambda: browser.commands >= mark + 2 or browser.error or not browser.is_alive(), 120,
                     "browsing after the fault")
            browser.done.set()
            browser.join(120)
            check(browser.error is None, "%s %s: %s", fault, area.tag, browser.error)
            check(node.alive(), "dravd died after %s of %s", fault, area.tag)
            if fault in ("rewrite", "delete messages", "delete"):
                strict_read(node, area)
            if fault == "delete":
                # A deleted base is no group until its files are back.
                with session(node) as c:
                    code = c.ask("GROUP " + area.tag)[0]
                    check(code == 411, "GROUP of a deleted base answered %d", code)
                    code = c.ask("ARTICLE 1")[0]
                    check(code == 412, "ARTICLE after the GROUP of a deleted base answered %d", code)
            stats.add("faults survived")
        restore(area, pristine[area.tag])
        area.reload()


def restore(area, source):
    for ext in EXTENSIONS[area.kind]:
        if os.path.exists(area.base + ext):
            os.unlink(area.base + ext)
        if os.path.exists(source + ext):
            shutil.copyfile(source + ext, area.base + ext)


def listing(node, areas):
    with session(node) as c:
        code, _t, lines = c.ask("LIST", MULTI)
        check(code == 215, "LIST answered %d", code)
        check_list(lines, areas, "y")


def areas_bbs_faults(node, listed, stats, rng):
    """areas.bbs changed between reloads: fewer and reordered areas, missing, garbage, and
    back again; LIST follows each reload."""
    original = list(node.areas)
    shuffled = original[1:]
    rng.shuffle(shuffled)
    node.write_areas(shuffled)
    node.restart()
    by_tag = {a.tag: a for a in listed}
    listing(node, [by_tag[tag] for tag, _k, _b in shuffled])
    stats.add("faults survived")
    os.unlink(node.areas_bbs)
    node.restart()
    listing(node, [])
    stats.add("faults survived")
    with open(node.areas_bbs, "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(20000)) + b"\n" + b"A" * 100000)
    node.restart()
    with session(node) as c:
        code, _t, _lines = c.ask("LIST", MULTI)
        check(code == 215, "LIST over a garbage areas.bbs answered %d", code)
    stats.add("faults survived")
    node.write_areas(original)
    node.restart()
    listing(node, listed)


def post_once(node, ledger, tag, token, size=0):
    with session(node) as c:
        code = c.greeting[0]
        check(code == 200, "greeting %d without the post right", code)
        c.command("POST")
        code = c.status()[0]
        check(code == 340, "POST answered %d", code)
        body = ["fault post " + token] + ["y" * 999] * (size // 1000)
        final = send_article(c, article_lines(tag, token, body))
        ledger.record(token, tag, final)
        return final


def inbound_faults(node, area, ledger, stats):
    """POST while the mailer inbound is missing or is a file: 441, nothing written anywhere;
    with the flag file's directory missing the post still goes through."""
    root = node.root
    inbound = node.inbound + "/"
    before = node.packets()
    missing = os.path.join(root, "missing-inbound") + "/"
    not_a_dir = os.path.join(root, "inbound-file")
    with open(not_a_dir, "wb") as f:
        f.write(b"a file where the inbound should be\n")
    for where in (missing, not_a_dir + "/"):
        node.restart(MailerInbound=where)
        final = post_once(node, ledger, area.tag, "rel-fault-%s" % os.path.basename(where.rstrip("/")))
        check(final == 441, "POST into inbound %s answered %d", where, final)
        check(not os.path.exists(missing), "a missing inbound was created")
        with open(not_a_dir, "rb") as f:
            check(f.read() == b"a file where the inbound should be\n", "the file in place of the inbound changed")
        stats.add("faults survived")
    node.restart(MailerInbound=inbound, PostFlag=os.path.join(root, "no-such-dir", "flag.txt"))
    final = post_once(node, ledger, area.tag, "rel-fault-flag")
    check(final == 240, "POST with the flag's directory missing answered %d", final)
    check(len(node.packets()[0]) == len(before[0]) + 1, "POST with the flag's directory missing wrote no packet")
    stats.add("faults survived")
    node.restart(PostFlag="")
    check(node.packets()[1] == before[1], "files left in the inbound: %r", node.packets()[1])


def full_inbound(node, area, ledger, stats, limit=256 << 10):
    """A file size limit on the server process (a full disk): a post over the limit gets 441
    and leaves nothing, a small one still gets 240 and one packet, and the server goes on."""
    node.stop()
    before = node.packets()
    node.start(file_limit=limit)
    try:
        try:
            final = post_once(node, ledger, area.tag, "rel-fault-full", size=limit + (100 << 10))
        except Closed:
            if not node.alive():
                stats.add("crashes")
            check(node.alive(), "dravd ended (status %r) when a write passed the file size limit",
                  node.returncode())
            raise
        check(final == 441, "POST over the file size limit answered %d", final)
        check(node.packets() == before, "a post over the limit left %r", node.packets())
        final = post_once(node, ledger, area.tag, "rel-fault-small")
        check(final == 240, "a small POST under the limit answered %d", final)
        check(len(node.packets()[0]) == len(before[0]) + 1, "the small post wrote no packet")
        stats.add("faults survived")
    finally:
        status = node.stop()
        node.start()
    check(status == 0, "dravd under the file size limit ended with status %r", status)


def run_files(node, fault_areas, pristine, listed, post_area, ledger, stats, seed=8):
    rng = random.Random(seed)
    return run_steps(node, stats, (
        ("base faults", lambda: base_faults(node, fault_areas, pristine, stats, rng)),
        ("areas.bbs faults", lambda: areas_bbs_faults(node, listed, stats, rng)),
        ("inbound faults", lambda: inbound_faults(node, post_area, ledger, stats)),
        ("full inbound", lambda: full_inbound(node, post_area, ledger, stats))))
