"""mkbase and mkdemo as tests in other languages use them: what --dump reports is what was
written (writing the dump back gives the same base), and mkdemo's areas.bbs names real bases."""
import os
import pathlib
import subprocess
import sys
import tempfile

build = pathlib.Path(os.environ["DRAV_BUILD_DIR"])
mkbase = build / "tools" / "mkbase"
mkdemo = build / "tools" / "mkdemo"


def run(args, stdin=b""):
    return subprocess.run([str(a) for a in args], input=stdin, capture_output=True, check=True, timeout=120).stdout


def main():
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        for kind, extensions, header in (("jam", (".jhr", ".jdx", ".jdt"), 0), ("squish", (".sqd", ".sqi"), 256)):
            dump = run([mkbase, kind, tmp / f"{kind}1", "--generate", "25", "--seed", "9", "--dump"])
            assert dump.count(b"\n.\n") == 25, kind
            assert run([mkbase, kind, tmp / f"{kind}2", "--dump"], dump) == dump, kind
            for ext in extensions:
                first = (tmp / f"{kind}1{ext}").read_bytes()
                second = (tmp / f"{kind}2{ext}").read_bytes()
                # The Squish base header names the base; everything after it is the same.
                skip = header if ext == ".sqd" else 0
                assert first[skip:] == second[skip:] and len(first) == len(second), kind + ext
        bad = subprocess.run([str(mkbase), "jam", str(tmp / "bad")], input=b"Nonsense: x\n\n.\n",
                             capture_output=True, timeout=60)
        assert bad.returncode == 2 and b"line 1" in bad.stderr, bad
        run([mkdemo, tmp / "demo", "--large", "50"])
        lines = (tmp / "demo" / "areas.bbs").read_bytes().split(b"\r\n")
        areas = [line.split() for line in lines if line[:1] in (b"!", b"$")]
        assert len(areas) == 7, areas
        for area in areas:
            base = area[0][1:].decode()
            assert os.path.exists(base + (".jdx" if area[0][:1] == b"!" else ".sqd")), base
    print("mkbase and mkdemo: ok")


if __name__ == "__main__":
    sys.exit(main())
