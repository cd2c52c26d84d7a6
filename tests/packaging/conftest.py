"""Fixtures for the package checks.

The packages are made once per session, into a temporary folder:

- with PANE_PACKAGE_BUILD_DIR naming a configured and built tree (CTest
  passes its own), by running cpack on that tree, which takes seconds;
- without it, by scripts/package.sh in a fresh temporary build folder, which
  builds the program from scratch first.
"""

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

SOURCE_DIR = Path(__file__).resolve().parents[2]
TOOLS = ["cpack", "dpkg-deb", "dpkg-parsechangelog", "rpm", "lintian", "desktop-file-validate", "appstreamcli", "xvfb-run"]


def run(cmd, **kwargs):
    """Runs cmd, failing the test with its output when it fails."""
    result = subprocess.run(cmd, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        pytest.fail(f"{cmd} exited with {result.returncode}:\n{result.stdout}\n{result.stderr}")
    return result


def read_values(text):
    """The set(PANE_PKG_X "value") lines of a values file, with CMake's escapes undone."""
    values = {}
    for m in re.finditer(r'^set\(PANE_PKG_([A-Z_]+) "?(.*?)"?\)$', text, re.M):
        raw = m.group(2)
        values[m.group(1)] = re.sub(r"\\(.)", lambda e: {"n": "\n", "t": "\t", "r": "\r"}.get(e.group(1), e.group(1)), raw)
    return values


def pytest_collection_modifyitems(config, items):
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        skip = pytest.mark.skip(reason=f"missing tools: {', '.join(missing)} (scripts/install-deps.sh)")
        for item in items:
            item.add_marker(skip)


@pytest.fixture(scope="session")
def build_dir(tmp_path_factory):
    given = os.environ.get("PANE_PACKAGE_BUILD_DIR")
    if given:
        path = Path(given)
        if not (path / "CPackConfig.cmake").is_file():
            pytest.fail(f"PANE_PACKAGE_BUILD_DIR={given} is not a configured build tree")
        return path
    path = tmp_path_factory.mktemp("build")
    run([str(SOURCE_DIR / "scripts" / "package.sh"), str(path), str(path / "packages")])
    return path


@pytest.fixture(scope="session")
def packages(build_dir, tmp_path_factory):
    """Paths of the .deb and the .rpm, made from build_dir."""
    out = tmp_path_factory.mktemp("packages")
    if os.environ.get("PANE_PACKAGE_BUILD_DIR"):
        run(["cpack", "-G", "DEB;RPM", "-B", str(out)], cwd=build_dir)
    else:
        out = build_dir / "packages"
    debs = sorted(out.glob("*.deb"))
    rpms = sorted(out.glob("*.rpm"))
    assert len(debs) == 1 and len(rpms) == 1, f"expected one .deb and one .rpm in {out}: {debs + rpms}"
    return {"deb": debs[0], "rpm": rpms[0]}


@pytest.fixture(scope="session")
def values(build_dir):
    """The record's packaging values as the build read them (pane-package-info)."""
    path = build_dir / "packaging" / "package_values.cmake"
    assert path.is_file(), f"{path} is missing: the build did not run pane-package-info"
    return read_values(path.read_text())


@pytest.fixture(scope="session")
def texts(build_dir):
    """The values the data-file generator derived from the record."""
    return read_values((build_dir / "packaging" / "package_texts.cmake").read_text())


@pytest.fixture(scope="session")
def deb_root(packages, tmp_path_factory):
    """The .deb unpacked into a folder, as it would land under /."""
    root = tmp_path_factory.mktemp("root")
    run(["dpkg-deb", "-x", str(packages["deb"]), str(root)])
    return root
