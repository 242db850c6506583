# The Debian package that `cpack -G DEB` makes of a build tree: its file name, its control
# fields and dependencies, its maintainer scripts, and its files checked as the install tree's.
import os
import pathlib
import re
import subprocess
import sys
import tempfile

import drav_e2e as e2e
from test_install_tree import BUILD, HAS_DESKTOP_PROGRAM, check_tree, run

CPACK = os.environ.get("DRAV_CPACK_COMMAND", "cpack")
PROJECT_VERSION = re.search(r"project\(drav VERSION (\S+)",
                            (pathlib.Path(e2e.SOURCE_DIR) / "CMakeLists.txt").read_text()).group(1)
# Libraries the programs link, so dpkg-shlibdeps must have named their packages.
LINKED_PACKAGES = ("libc6", "libstdc++6", "libqt6core6", "libqt6network6") + (
    ("libqt6widgets6",) if HAS_DESKTOP_PROGRAM else ())
MAINTAINER_SCRIPTS = ("postinst", "prerm", "postrm")


def field(package, name):
    shown = run(["dpkg-deb", "--field", package, name])
    assert shown.returncode == 0, shown.stderr
    return shown.stdout.strip()


def test_control_fields(package):
    architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                                  text=True, check=True).stdout.strip()
    version = field(package, "Version")
    assert version.startswith(PROJECT_VERSION), version
    assert package.name == f"drav_{version}_{architecture}.deb", package.name
    for name, value in (("Package", "drav"), ("Architecture", architecture), ("Section", "net"),
                        ("Homepage", "")):
        assert field(package, name) == value, (name, field(package, name))
    assert re.fullmatch(r"[^<>]+ <[^<>@\s]+@[^<>\s]+>", field(package, "Maintainer")), \
        field(package, "Maintainer")
    assert field(package, "Description"), "no description"


def test_dependencies_name_the_linked_libraries(package):
    depends = [entry.split()[0] for entry in field(package, "Depends").split(", ") if entry]
    missing = [name for name in LINKED_PACKAGES if name not in depends]
    assert not missing, f"Depends lacks {missing}: {depends}"


def test_maintainer_scripts_are_shell_scripts(package):
    with tempfile.TemporaryDirectory() as control:
        unpacked = run(["dpkg-deb", "--control", package, control])
        assert unpacked.returncode == 0, unpacked.stderr
        for name in MAINTAINER_SCRIPTS:
            script = pathlib.Path(control) / name
            assert os.access(script, os.X_OK), f"{name} is not executable"
            checked = run(["sh", "-n", script])
            assert checked.returncode == 0, checked.stderr


def main():
    results = e2e.Results()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        made = run([CPACK, "-G", "DEB", "--config", BUILD / "CPackConfig.cmake", "-B", tmp / "out"])
        packages = sorted((tmp / "out").glob("*.deb"))
        results.record("cpack -G DEB makes one package", made.returncode == 0 and len(packages) == 1,
                       made.stdout + made.stderr)
        if len(packages) != 1:
            return results.finish()
        package = packages[0]
        results.run([test_control_fields, test_dependencies_name_the_linked_libraries,
                     test_maintainer_scripts_are_shell_scripts], package)
        extracted = run(["dpkg-deb", "--extract", package, tmp / "root"])
        results.record("dpkg-deb --extract", extracted.returncode == 0, extracted.stderr)
        check_tree(results, tmp / "root", "the package")
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
