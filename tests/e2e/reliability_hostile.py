# Stored texts that try to break the framing, for the reliability suite: subjects and names
# with CR, LF and TAB, body lines of lone dots and fake replies; served without breaking it.
import os

from drav_e2e import Closed, FramingError
from reliability_checks import check, check_article, check_xhdr_subject, check_xover
from reliability_node import session

MULTI = (215, 220, 221, 224)

# Markers written through the fixture writer and then turned into the raw bytes in place:
# the message text format cannot carry a line end inside a field.
MARKERS = {b"@CR@": b"\r   ", b"@LF@": b"\n   "}

HOSTILE = [
    ("Tab\tName", "a\tsubject\twith\ttabs", ["body\twith\ttabs", ".", "..", "...", ". not the end"]),
    ("Cr@CR@Name", "cr@CR@in the subject", [".@CR@.", "after a lone dot", "."]),
    ("Lf@LF@Name", "lf@LF@.@LF@in the subject", ["line @LF@.", "@LF@.", "220 1 <x@y> fake reply"]),
    ("Crlf Name", "@CR@@LF@.@CR@@LF@", [".", "", ".", "\t.", " ."]),
    ("Dot Name", ".", ["..", "."]),
    ("Empty Subject", "", ["a message without a subject"]),
    ("Long Subject", "x" * 3000, ["y" * 20000]),
    ("Fake Reply", "211 0 0 0 FAKE", ["215 list of newsgroups follows", "HOSTILE.JAM 1 1 y", "."]),
]


def hostile_text():
    out = []
    for number, (sender, subject, body) in enumerate(HOSTILE, 1):
        out += ["From: " + sender, "To: All", "Subject: " + subject, "FromAddr: 2:5020/%d" % number,
                "MsgId: 2:5020/%d %08x" % (number, number), "Origin: hostile node", ""]
        out += [("." + line if line.startswith(".") else line) for line in body]
        out.append(".")
    return "\n".join(out) + "\n"


def patch_markers(base, extensions):
    replaced = 0
    for ext in extensions:
        path = base + ext
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        for marker, raw in MARKERS.items():
            replaced += data.count(marker)
            data = data.replace(marker, raw)
        with open(path, "wb") as f:
            f.write(data)
    if not replaced:
        raise RuntimeError("no marker found in " + base)


def make_hostile(node, bases_dir):
    """Writes a JAM and a Squish base of the hostile messages; gives their areas.bbs layout."""
    text = hostile_text()
    layout = []
    for tag, kind, name, extensions in (("HOSTILE.JAM", "J", "HostileJam", (".jhr", ".jdt")),
                                        ("HOSTILE.SQUISH", "S", "HostileSquish", (".sqd",))):
        base = os.path.join(bases_dir, name)
        node.make_base_from_text(kind, base, text)
        patch_markers(base, extensions)
        layout.append((tag, kind, base))
    return layout


def read_all(node, area, stats):
    with session(node) as c:
        code = c.ask("GROUP " + area.tag)[0]
        check(code == 211, "GROUP answered %d", code)
        code, _t, lines = c.ask("XOVER 1-%d" % area.count, MULTI)
        check(code == 224, "XOVER answered %d", code)
        check_xover(lines, area, 1, area.count)
        code, _t, lines = c.ask("XHDR SUBJECT 1-%d" % area.count, MULTI)
        check(code == 221, "XHDR answered %d", code)
        check_xhdr_subject(lines, area, 1, area.count)
        for number in area.present:
            code, text = c.ask("ARTICLE %d" % number)[:2]
            check(code == 220, "ARTICLE %d answered %d", number, code)
            check_article(text, c.block(), area, number)
            stats.add("hostile messages")
        code = c.ask("ARTICLE 1")[0]
        check(code == 220, "ARTICLE 1 answered %d", code)
        c.block()
        for number in range(1, area.count):
            code, text = c.ask("NEXT")[:2]
            check(code == 223 and text.startswith(b"%d <" % (number + 1)), "NEXT gave %d %r", code, text)
        check(c.ask("QUIT")[0] == 205, "QUIT after the hostile area")


def run_hostile(node, areas, stats):
    """Both code pages: the hostile texts are ASCII, so they read the same in each."""
    for encoding in ("KOI", "WIN"):
        if encoding != "KOI":
            node.restart(Encoding=encoding)
        for area in areas:
            try:
                area.reload()
                check(area.count == len(HOSTILE), "%s holds %d messages", area.tag, area.count)
                read_all(node, area, stats)
            except (FramingError, Closed, TimeoutError, OSError) as err:
                stats.fail("hostile %s in %s" % (area.tag, encoding), "%s: %s" % (type(err).__name__, err))
    node.restart(Encoding="KOI")
    return None
