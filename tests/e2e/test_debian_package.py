# The Debian packages that `cpack -G DEB` makes of a build tree, dravd (the service) and drav
# (the desktop program): their file names, control fields and dependencies, their maintainer
# scripts, their files checked as the install tree's, lintian on both, and, where the machine
# may be changed (DRAV_INSTALL_PACKAGES=1, as root), their install and purge.
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

import drav_e2e as e2e
from test_install_tree import BUILD, HAS_DESKTOP_PROGRAM, check_tree, run

CPACK = os.environ.get("DRAV_CPACK_COMMAND", "cpack")
PROJECT_VERSION = re.search(r"project\(drav VERSION (\S+)",
                            (pathlib.Path(e2e.SOURCE_DIR) / "CMakeLists.txt").read_text()).group(1)
# Each package: the libraries its program links, so dpkg-shlibdeps must have named their
# packages, those it must not need, and its maintainer scripts.
PACKAGES = {
    "dravd": {"linked": ("libc6", "libstdc++6", "libqt6core6", "libqt6network6"),
              "unneeded": ("libqt6widgets6", "libqt6gui6"),
              "scripts": ("postinst", "prerm", "postrm")},
    "drav": {"linked": ("libc6", "libstdc++6", "libqt6core6", "libqt6network6", "libqt6widgets6"),
             "unneeded": (),
             "scripts": ()},
}
NAMES = ["dravd"] + (["drav"] if HAS_DESKTOP_PROGRAM else [])


def field(package, name):
    shown = run(["dpkg-deb", "--field", package, name])
    assert shown.returncode == 0, shown.stderr
    return shown.stdout.strip()


def test_control_fields(name, package):
    architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                                  text=True, check=True).stdout.strip()
    version = field(package, "Version")
    assert re.fullmatch(re.escape(PROJECT_VERSION) + r"~\w+-\d+", version), version
    assert package.name == f"{name}_{version}_{architecture}.deb", package.name
    for key, value in (("Package", name), ("Architecture", architecture), ("Section", "net"),
                       ("Homepage", "")):
        assert field(package, key) == value, (key, field(package, key))
    assert re.fullmatch(r"[^<>]+ <[^<>@\s]+@[^<>\s]+>", field(package, "Maintainer")), \
        field(package, "Maintainer")
    assert field(package, "Description"), "no description"


def test_dependencies_name_the_linked_libraries(name, package):
    depends = [entry.split()[0] for entry in field(package, "Depends").split(", ") if entry]
    missing = [lib for lib in PACKAGES[name]["linked"] if lib not in depends]
    assert not missing, f"Depends lacks {missing}: {depends}"
    unneeded = [lib for lib in PACKAGES[name]["unneeded"] if lib in depends]
    assert not unneeded, f"{name} needs {unneeded}: {depends}"


def test_maintainer_scripts_are_shell_scripts(name, package):
    with tempfile.TemporaryDirectory() as control:
        unpacked = run(["dpkg-deb", "--control", package, control])
        assert unpacked.returncode == 0, unpacked.stderr
        present = sorted(p for p in ("postinst", "preinst", "prerm", "postrm") if (pathlib.Path(control) / p).exists())
        assert present == sorted(PACKAGES[name]["scripts"]), present
        for script_name in present:
            script = pathlib.Path(control) / script_name
            assert os.access(script, os.X_OK), f"{script_name} is not executable"
            checked = run(["sh", "-n", script])
            assert checked.returncode == 0, checked.stderr


def test_lintian_finds_no_error(packages):
    if not shutil.which("lintian"):
        print("skip lintian: lintian is not installed")
        return
    checked = run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", *packages])
    errors = [line for line in checked.stdout.splitlines() if line.startswith("E: ")]
    assert checked.returncode == 0 and not errors, checked.stdout + checked.stderr


def test_install_and_purge(packages):
    """dpkg installs both packages and purges them again without a file left behind."""
    if os.environ.get("DRAV_INSTALL_PACKAGES") != "1" or os.geteuid() != 0:
        print("skip install and purge: set DRAV_INSTALL_PACKAGES=1 and run as root to change this machine")
        return
    installed = run(["dpkg", "--install", *packages])
    assert installed.returncode == 0, installed.stdout + installed.stderr
    try:
        shown = run(["/usr/sbin/dravd", "--version"])
        assert shown.returncode == 0 and shown.stdout.startswith("dravd "), shown.stdout + shown.stderr
        listed = run(["dpkg-query", "--listfiles", *NAMES]).stdout.split()
        assert "/usr/share/doc/dravd/copyright" in listed, listed
    finally:
        purged = run(["dpkg", "--purge", *reversed(NAMES)])
    assert purged.returncode == 0, purged.stdout + purged.stderr
    for path in ("/usr/sbin/dravd", "/usr/bin/drav", "/usr/lib/systemd/system/dravd.service",
                 "/usr/share/doc/dravd", "/usr/share/doc/drav"):
        assert not os.path.exists(path), f"{path} is left after the purge"


def main():
    results = e2e.Results()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        made = run([CPACK, "-G", "DEB", "--config", BUILD / "CPackConfig.cmake", "-B", tmp / "out"])
        packages = {path.name.split("_")[0]: path for path in (tmp / "out").glob("*.deb")}
        results.record("cpack -G DEB makes a package for each program", made.returncode == 0 and
                       sorted(packages) == sorted(NAMES), made.stdout + made.stderr + str(sorted(packages)))
        if sorted(packages) != sorted(NAMES):
            return results.finish()
        for name in NAMES:
            results.run([test_control_fields, test_dependencies_name_the_linked_libraries,
                         test_maintainer_scripts_are_shell_scripts], name, packages[name])
            root = tmp / "root" / name
            root.mkdir(parents=True)
            extracted = run(["dpkg-deb", "--extract", packages[name], root])
            results.record(f"dpkg-deb --extract {name}", extracted.returncode == 0, extracted.stderr)
            check_tree(results, root, f"the package {name}", name)
        ordered = [packages[name] for name in NAMES]
        results.run([test_lintian_finds_no_error, test_install_and_purge], ordered)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
