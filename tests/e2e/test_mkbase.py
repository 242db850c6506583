"""mkbase and mkdemo as tests in other languages use them: what --dump reports is what was
written (writing the dump back gives the same base), the echomail generator gives the sizes and
kludges it promises, and mkdemo's areas.bbs names real bases."""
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


def check_echomail(dump):
    """The echomail generator's promises over 4,000 messages: stored texts (body and origin
    line, each line with its CR) of median about 1 KB with long posts past 16 KB, a MSGID on
    all but a few, REPLY, PID, TID, CHRS and SEEN-BY and PATH as tossers write them."""
    messages = dump.split(b"\n.\n")[:-1]
    assert len(messages) == 4000
    sizes, counts = [], {}
    for message in messages:
        head, body = message.lstrip(b"\n").split(b"\n\n", 1)
        fields = [line.split(b": ", 1) for line in head.split(b"\n")]
        for key in {value.split(b":")[0] if name == b"Kludge" else name for name, value in fields}:
            counts[key] = counts.get(key, 0) + 1
        origin = next(value for name, value in fields if name == b"Origin")
        lines = body.split(b"\n")
        sizes.append(sum(len(line) + 1 for line in lines) + len(b" * Origin: ") + len(origin) + 1)
        assert lines[-1].startswith(b"--- "), lines[-1]
    sizes.sort()
    median = sizes[len(sizes) // 2]
    assert 900 <= median <= 1200, median
    assert sizes[-1] > 16 * 1024 and sizes[-1] <= 62 * 1024 and sizes[0] >= 160, (sizes[0], sizes[-1])
    share = {key: value / len(messages) for key, value in counts.items()}
    assert 0.96 <= share[b"MsgId"] < 1.0, share
    assert 0.3 <= share[b"Reply"] <= 0.45 and 0.3 <= share[b"ReplyTo"] <= 0.45, share
    assert share[b"TID"] == 1.0 and share[b"SeenBy"] == 1.0 and share[b"Path"] == 1.0, share
    assert 0.4 <= share[b"CHRS"] <= 0.6 and share[b"Pid"] == share[b"MsgId"], share


def main():
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        for generator in ("--generate", "--echomail"):
            for kind, extensions, header in (("jam", (".jhr", ".jdx", ".jdt"), 0), ("squish", (".sqd", ".sqi"), 256)):
                dump = run([mkbase, kind, tmp / f"{kind}1", generator, "25", "--seed", "9", "--dump"])
                assert dump.count(b"\n.\n") == 25, kind
                assert run([mkbase, kind, tmp / f"{kind}2", "--dump"], dump) == dump, kind
                for ext in extensions:
                    first = (tmp / f"{kind}1{ext}").read_bytes()
                    second = (tmp / f"{kind}2{ext}").read_bytes()
                    # The Squish base header names the base; everything after it is the same.
                    skip = header if ext == ".sqd" else 0
                    assert first[skip:] == second[skip:] and len(first) == len(second), kind + ext
        check_echomail(run([mkbase, "jam", tmp / "echo", "--echomail", "4000", "--dump"]))
        bad = subprocess.run([str(mkbase), "jam", str(tmp / "bad")], input=b"Nonsense: x\n\n.\n",
                             capture_output=True, timeout=60)
        assert bad.returncode == 2 and b"line 1" in bad.stderr, bad
        # --help is the usage, an unknown option an error: neither makes a file.
        os.chdir(tmp)
        before = sorted(os.listdir(tmp))
        for tool, args in ((mkdemo, []), (mkbase, ["jam", "x"]), (build / "tools" / "mkseeds", [])):
            helped = subprocess.run([str(tool), *args, "--help"], capture_output=True, timeout=60)
            assert helped.returncode == 0 and helped.stdout.startswith(b"usage: "), (tool, helped)
            wrong = subprocess.run([str(tool), *args, "--bogus"], capture_output=True, timeout=60)
            assert wrong.returncode == 2 and b"unknown option --bogus" in wrong.stderr, (tool, wrong)
        assert sorted(os.listdir(tmp)) == before, os.listdir(tmp)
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
