#!/usr/bin/env python3
"""Fails when a file of a layer under src/ includes a header of a layer above it, or when one
of the four lowest layers includes a Qt header: each layer uses only the layers below it."""
import pathlib
import re
import sys

# From the lowest layer up; a layer may include its own headers and those of layers before it.
LAYERS = ["core", "ftn", "msgbase", "nntp", "qt", "service", "desktop"]
STANDARD_ONLY = {"core", "ftn", "msgbase", "nntp"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def problems(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in LAYERS:
            found.append("%s: not in a layer folder" % path)
            continue
        rank = LAYERS.index(layer)
        text = path.read_text(encoding="utf-8", errors="replace")
        for kind, name in INCLUDE.findall(text):
            if kind == "<":
                if layer in STANDARD_ONLY and name.startswith("Q"):
                    found.append("%s: the %s layer includes Qt's <%s>" % (path, layer, name))
                continue
            target = name.split("/")[0]
            if target in LAYERS and LAYERS.index(target) > rank:
                found.append("%s: the %s layer includes %s of the %s layer above it"
                             % (path, layer, name, target))
    return found


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    found = problems(src)
    for line in found:
        print(line)
    print("%d include(s) against the layers" % len(found))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
