# The install tree that `cmake --install --prefix /usr` makes under DESTDIR, checked file by
# file: the programs, man pages, desktop entry, icons and systemd units, each by its own tools.
import gzip
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import drav_e2e as e2e

BUILD = pathlib.Path(e2e.BUILD_DIR)
CMAKE = os.environ.get("DRAV_CMAKE_COMMAND", "cmake")
HAS_DESKTOP_PROGRAM = (BUILD / "bin" / "drav").exists()
SETTING_NAMES = ("UseFQDN", "Encoding", "AreasBbsPath", "WorkPath", "MailerInbound", "Port",
                 "FidoAddress", "PktAddress", "AllowAddrMask", "DenyAddrMask", "PostAddrMask",
                 "PostFlag")

# Every file of the tree: its path under DESTDIR, its kind, whether only the desktop program
# brings it, and what its kind's check looks for in it. The package of a file is dravd unless
# only the desktop program brings it (then drav).
EXPECTED = (
    ("usr/sbin/dravd", "program", False, {}),
    ("usr/bin/drav", "program", True, {}),
    ("usr/share/doc/dravd/copyright", "copyright", False, {}),
    ("usr/share/doc/dravd/changelog.Debian.gz", "changelog", False, {"package": "dravd"}),
    ("usr/share/doc/drav/copyright", "copyright", True, {}),
    ("usr/share/doc/drav/changelog.Debian.gz", "changelog", True, {"package": "drav"}),
    ("usr/share/man/man8/dravd.8.gz", "manual", False,
     {"words": ("dravd", "--help", "--version", "--config FILE", "--check", "SIGHUP", "SIGINT",
                "SIGTERM", "~/.config/Holmvik/NNTPserver.conf", "/etc/drav/Holmvik/NNTPserver.conf",
                "ReadWritePaths", "SEE ALSO", "FILES") + SETTING_NAMES}),
    ("usr/share/man/man1/drav.1.gz", "manual", True,
     {"words": ("drav", "~/.config/Holmvik/NNTPserver.conf", "SEE ALSO", "FILES") + SETTING_NAMES}),
    ("usr/share/applications/drav.desktop", "desktop", True, {}),
    ("usr/share/icons/hicolor/64x64/apps/drav.png", "icon", True, {"size": 64}),
    ("usr/share/icons/hicolor/32x32/apps/drav.png", "icon", True, {"size": 32}),
    ("usr/lib/systemd/system/dravd.socket", "unit", False,
     {"lines": ("ListenStream=119", "WantedBy=sockets.target")}),
    ("usr/lib/systemd/system/dravd.service", "unit", False,
     {"lines": ("ExecStart=/usr/sbin/dravd", "ExecReload=/bin/kill -HUP $MAINPID",
                "DynamicUser=yes", "StateDirectory=drav", "ConfigurationDirectory=drav",
                "Environment=XDG_CONFIG_HOME=/etc/drav", "ProtectSystem=strict",
                "NoNewPrivileges=yes", "PrivateTmp=yes", "SystemCallFilter=@system-service")}),
)


def expected_files(package=None):
    """The files of the whole tree, or of one package (dravd or drav)."""
    return [(path, kind, want) for path, kind, desktop_only, want in EXPECTED
            if (HAS_DESKTOP_PROGRAM or not desktop_only)
            and package in (None, "drav" if desktop_only else "dravd")]


def run(args, **options):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, timeout=120,
                          **options)


def check_program(root, path, want):
    assert os.access(path, os.X_OK), f"{path} is not executable"
    assert path.read_bytes()[:4] == b"\x7fELF", f"{path} is not an ELF program"
    if shutil.which("readelf"):
        dynamic = run(["readelf", "-d", path]).stdout
        assert str(BUILD) not in dynamic, f"{path} still looks for libraries in the build tree"


def check_manual(root, path, want):
    # Compressed as Debian keeps man pages.
    source = gzip.decompress(path.read_bytes()).decode()
    if shutil.which("groff"):
        checked = subprocess.run(["groff", "-man", "-Tutf8", "-z", "-ww"], input=source, capture_output=True,
                                 text=True, timeout=120)
        assert checked.returncode == 0 and not checked.stderr, checked.stderr
    if shutil.which("man"):
        shown = run(["man", "-l", path], env={**os.environ, "LC_ALL": "C", "MANWIDTH": "200"})
        assert shown.returncode == 0, shown.stderr
        text = shown.stdout
        missing = [word for word in want["words"] if word not in text]
        assert not missing, f"{path.name} does not mention {missing}"


def check_copyright(root, path, want):
    text = path.read_text()
    assert "Copyright" in text and "DRAV" in text, text


def check_changelog(root, path, want):
    text = gzip.decompress(path.read_bytes()).decode()
    first = text.splitlines()[0]
    assert re.fullmatch(r"%s \(\d+\.\d+\.\d+\S*-\d+\) unstable; urgency=\w+" % want["package"], first), first
    assert re.search(r"^ -- [^<>]+ <[^<>\s]+>  \w{3}, \d\d \w{3} \d{4} ", text, re.M), text


def check_desktop(root, path, want):
    if shutil.which("desktop-file-validate"):
        checked = run(["desktop-file-validate", path])
        assert checked.returncode == 0 and not checked.stdout and not checked.stderr, \
            checked.stdout + checked.stderr
    entry = dict(line.split("=", 1) for line in path.read_text().splitlines() if "=" in line)
    assert (root / "usr/bin" / entry["Exec"].split()[0]).exists(), entry["Exec"]
    assert (root / "usr/share/icons/hicolor/64x64/apps" / (entry["Icon"] + ".png")).exists(), entry["Icon"]


def check_icon(root, path, want):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", f"{path} is not a PNG"
    width, height = struct.unpack(">II", data[16:24])
    assert (width, height) == (want["size"], want["size"]), f"{path} is {width}x{height}"


def check_unit(root, path, want):
    lines = path.read_text().splitlines()
    missing = [line for line in want["lines"] if line not in lines]
    assert not missing, f"{path.name} lacks {missing}"
    for line in lines:
        command = re.match(r"Exec\w*=(/\S+)", line)
        if command and command.group(1).startswith("/usr/"):
            assert (root / command.group(1).lstrip("/")).exists(), f"{line} names no installed file"


def verify_units(root, units):
    """systemd-analyze verify on copies of the units whose programs point into the tree, with
    the tree's man pages, so that Documentation= and ExecStart= are checked too."""
    with tempfile.TemporaryDirectory() as copies:
        copies = pathlib.Path(copies)
        for unit in units:
            text = re.sub(r"^(Exec\w*=)/usr/", lambda m: f"{m.group(1)}{root}/usr/",
                          unit.read_text(), flags=re.M)
            (copies / unit.name).write_text(text)
        checked = run(["systemd-analyze", "verify"] + [copies / unit.name for unit in units],
                      env={**os.environ, "MANPATH": str(root / "usr/share/man")})
        assert checked.returncode == 0 and not checked.stdout and not checked.stderr, \
            checked.stdout + checked.stderr


CHECKS = {"program": check_program, "manual": check_manual, "desktop": check_desktop,
          "icon": check_icon, "unit": check_unit, "copyright": check_copyright, "changelog": check_changelog}


def check_tree(results, root, label, package=None):
    """Records one result per check of the tree under root (the whole install tree, or the
    files of one package): its file list, each file by its kind, and the units by
    systemd-analyze."""
    expected = expected_files(package)
    present = sorted(str(p.relative_to(root)) for p in root.rglob("*") if not p.is_dir())
    wanted = sorted(path for path, _, _ in expected)
    results.record(f"{label} holds exactly the expected files", present == wanted,
                   f"present: {present}\nexpected: {wanted}")
    for path, kind, want in expected:
        try:
            assert (root / path).is_file(), f"{path} is missing"
            CHECKS[kind](root, root / path, want)
        except AssertionError as fault:
            results.record(f"{label}: {kind} {path}", False, str(fault))
        else:
            results.record(f"{label}: {kind} {path}", True)
    units = [root / path for path, kind, _ in expected if kind == "unit"]
    if not units or not all(unit.is_file() for unit in units):
        return
    if not shutil.which("systemd-analyze"):
        print("skip systemd-analyze verify: systemd-analyze is not installed")
        return
    try:
        verify_units(root, units)
    except AssertionError as fault:
        results.record(f"{label}: systemd-analyze verify", False, str(fault))
    else:
        results.record(f"{label}: systemd-analyze verify", True)


def main():
    results = e2e.Results()
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp) / "root"
        installed = run([CMAKE, "--install", BUILD, "--prefix", "/usr"],
                        env={**os.environ, "DESTDIR": str(root)})
        results.record("cmake --install", installed.returncode == 0, installed.stdout + installed.stderr)
        check_tree(results, root, "the install tree")
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
