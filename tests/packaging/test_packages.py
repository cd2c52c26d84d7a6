"""The Debian and RPM packages: made from the configuration record, accepted
by the validators, complete, and able to start the program they carry."""

import configparser
import contextlib
import gzip
import os
import re
import signal
import subprocess
import time
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

from conftest import LOOPBACK_PATH, SOURCE_DIR, WEBKIT_DEB, WEBKIT_SONAME, read_values, run

# What this build's record says (src/config/app_config.cpp). The packages
# must carry these, and they must have come from the record: the checks below
# compare the packages with the values pane-package-info printed.
NAME = "zudedidovavaz"
VERSION = "1.0.9"
IDENTIFIER = "co.veltora.nimbex"
ICON_SIZES = [32, 128, 256]
# The languages of the program's catalogs (po/LINGUAS).
LANGUAGES = [w for line in (SOURCE_DIR / "po" / "LINGUAS").read_text().splitlines()
             if not line.startswith("#") for w in line.split()]


def expected_files(name, identifier, executable):
    """Every file (not directory) a package installs, as absolute paths."""
    files = {
        f"/usr/bin/{executable}",
        f"/usr/share/applications/{identifier}.desktop",
        f"/usr/share/metainfo/{identifier}.metainfo.xml",
        f"/usr/share/doc/{name}/changelog.gz",
        f"/usr/share/doc/{name}/copyright",
        f"/usr/share/doc/{name}/bridge-access.md",
        f"/usr/share/doc/{name}/modules.md",
        f"/usr/share/man/man1/{executable}.1.gz",
    }
    files |= {f"/usr/share/icons/hicolor/{n}x{n}/apps/{identifier}.png" for n in ICON_SIZES}
    files |= {f"/usr/share/locale/{lang}/LC_MESSAGES/{name}.mo" for lang in LANGUAGES}
    return files


def png_size(path):
    data = Path(path).read_bytes()[:24]
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


# --- values and package metadata -------------------------------------------


def test_package_values_tool_prints_the_compiled_record(build_dir, values):
    tool = build_dir / "src" / "pane-package-info"
    printed = read_values(run([str(tool)]).stdout)
    assert printed == values
    assert printed["IDENTIFIER"] == IDENTIFIER


def test_deb_control_fields(packages, values, texts):
    deb = str(packages["deb"])
    fields = {f: run(["dpkg-deb", "-f", deb, f]).stdout.strip() for f in
              ["Package", "Version", "Architecture", "Maintainer", "Depends", "Description", "Section"]}
    assert fields["Package"] == values["NAME"] == NAME
    assert fields["Version"] == values["PACKAGE_VERSION"] == VERSION
    assert fields["Architecture"] == run(["dpkg", "--print-architecture"]).stdout.strip()
    assert re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+>", fields["Maintainer"]), fields["Maintainer"]
    # Dependencies come from the executable (dpkg-shlibdeps), with versions.
    depends = [d.strip() for d in fields["Depends"].split(",")]
    # The WebKit library is the one of the API the program was built with.
    for lib in [WEBKIT_DEB, "libgtk-3-0", "libglib2.0-0", "libc6"]:
        assert any(d.startswith(lib) for d in depends), f"{lib} missing from Depends: {depends}"
    # The engine's sandbox: programs it starts by path, which no library scan finds.
    for program in ["bubblewrap", "xdg-dbus-proxy"]:
        assert program in depends, f"{program} missing from Depends: {depends}"
    # Capture: plugins the engine loads at run time, which no library scan finds.
    for plugins in ["gstreamer1.0-pulseaudio", "gstreamer1.0-pipewire"]:
        assert plugins in depends, f"{plugins} missing from Depends: {depends}"
    synopsis, _, long = fields["Description"].partition("\n")
    assert synopsis == texts["SUMMARY"]
    assert len(synopsis) <= 80 and long.strip()
    assert packages["deb"].name == f"{NAME}_{VERSION}_{fields['Architecture']}.deb"


def test_rpm_header(packages, values):
    rpm = str(packages["rpm"])
    header = run(["rpm", "-qp", "--qf", "%{NAME}|%{VERSION}|%{RELEASE}|%{EPOCH}|%{LICENSE}", rpm]).stdout
    assert header == f"{NAME}|{VERSION}|1|0|MIT"
    assert values["RPM_RELEASE"] == "1" and values["RPM_EPOCH"] == "0"
    # rpmbuild's own dependency scan of the executable.
    requires = run(["rpm", "-qpR", rpm]).stdout.split("\n")
    assert any(r.startswith(WEBKIT_SONAME) for r in requires), requires
    other = "libwebkit2gtk-4.1" if "4.0" in WEBKIT_SONAME else "libwebkit2gtk-4.0"
    assert not any(r.startswith(other) for r in requires), requires
    for program in ["bubblewrap", "xdg-dbus-proxy", "gstreamer1-plugins-good", "pipewire-gstreamer"]:
        assert program in requires, f"{program} missing from Requires: {requires}"
    assert "Release 1.0.9." in run(["rpm", "-qp", "--changelog", rpm]).stdout
    assert packages["rpm"].name.startswith(f"{NAME}-{VERSION}-1.")


def test_both_packages_install_the_same_files(packages):
    listing = run(["dpkg-deb", "-c", str(packages["deb"])]).stdout.splitlines()
    deb_files = {}
    for line in listing:
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        if not mode.startswith("d"):
            deb_files[path.lstrip(".")] = (mode, owner)
    assert set(deb_files) == expected_files(NAME, IDENTIFIER, NAME)
    for path, (mode, owner) in deb_files.items():
        assert owner == "root/root", path
        assert mode == ("-rwxr-xr-x" if path.startswith("/usr/bin/") else "-rw-r--r--"), (path, mode)

    rpm_paths = set(run(["rpm", "-qpl", str(packages["rpm"])]).stdout.split())
    # The RPM owns its files and its own doc folder, and no shared directory
    # such as /usr/share/applications or the icon theme's folders; rpmbuild
    # adds the program's build-id link, as every RPM with debug information
    # has.
    build_id_links = {p for p in rpm_paths if p.startswith("/usr/lib/.build-id")}
    assert rpm_paths - build_id_links == set(deb_files) | {f"/usr/share/doc/{NAME}"}
    assert len(build_id_links) == 3, build_id_links  # the folder, its subfolder, the link


# --- validators --------------------------------------------------------------


@pytest.mark.parametrize("kind", ["deb", "ddeb"])
def test_lintian_finds_no_error_or_warning(packages, kind):
    # Informational tags remain; docs/packaging.md lists and explains them.
    # The debug-symbol package's md5sums must name its files by their paths
    # in the package, and it must have a documentation folder.
    result = subprocess.run(["lintian", "--fail-on", "error,warning", str(packages[kind])],
                            capture_output=True, text=True)
    tags = [l for l in result.stdout.splitlines() if re.match(r"[EW]: ", l)]
    assert result.returncode == 0 and not tags, result.stdout + result.stderr


def test_desktop_entry(deb_root, texts):
    path = deb_root / f"usr/share/applications/{IDENTIFIER}.desktop"
    run(["desktop-file-validate", str(path)])
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path)
    e = entry["Desktop Entry"]
    assert e["Type"] == "Application"
    assert e["Name"] == "ZudedidOvavaz"
    assert e["Exec"] == NAME and (deb_root / "usr/bin" / e["Exec"]).is_file()
    assert e["Icon"] == IDENTIFIER
    assert e["StartupWMClass"] == NAME  # the program's WM_CLASS is its product name
    assert e["Comment"] == texts["SUMMARY"]
    # Comment and Keywords in every language of the catalogs; the name is
    # the product's, in every language.
    assert e["Keywords"].endswith(";")
    for lang in LANGUAGES:
        assert e[f"Comment[{lang}]"] and e[f"Comment[{lang}]"] != e["Comment"], lang
        assert e[f"Keywords[{lang}]"].endswith(";"), lang
        assert f"Name[{lang}]" not in e, lang
    assert e["Comment[de]"] == "Desktop-Client des Cloud-Dienstes ZudedidOvavaz"
    assert "Network" in e["Categories"].split(";")
    # The icon the entry names, at every size, each file of its folder's size.
    for n in ICON_SIZES:
        icon = deb_root / f"usr/share/icons/hicolor/{n}x{n}/apps/{e['Icon']}.png"
        assert png_size(icon) == (n, n), icon


def test_appstream_metadata(deb_root):
    path = deb_root / f"usr/share/metainfo/{IDENTIFIER}.metainfo.xml"
    result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", str(path)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    assert not re.search(r"^\s*[EW]: ", result.stdout, re.M), result.stdout
    root = ET.parse(path).getroot()
    assert root.findtext("id") == IDENTIFIER
    assert root.find("launchable").text == f"{IDENTIFIER}.desktop"
    assert root.find("releases/release").get("version") == VERSION
    assert root.findtext("provides/binary") == NAME
    # What a software centre shows before installing: what is new, that the
    # program needs the network, an account-based service's rating, and the
    # service's address (this build's is https, so it is published).
    assert root.find("releases/release/description/p").text.strip()
    assert root.findtext("requires/internet") == "always"
    assert root.find("content_rating").get("type") == "oars-1.1"
    assert root.findtext("content_rating/content_attribute[@id='social-info']") == "moderate"
    assert root.findtext("url[@type='homepage']").startswith("https://")
    # The summary and each paragraph of the description in every language of
    # the catalogs; the name, the developer and the release notes as written.
    lang_attr = "{http://www.w3.org/XML/1998/namespace}lang"
    english = [p for p in root.findall("description/p") if lang_attr not in p.attrib]

    def tag(element):
        # msgfmt writes a catalog's language as it is named (pt_BR) or, in
        # newer gettext, in its BCP 47 form (pt-BR); AppStream takes both.
        value = element.get(lang_attr)
        return value.replace("-", "_") if value else None

    for lang in LANGUAGES:
        assert [s for s in root.findall("summary") if tag(s) == lang], lang
        assert len([p for p in root.findall("description/p") if tag(p) == lang]) == len(english), lang
    assert root.findall("name") and all(lang_attr not in n.attrib for n in root.findall("name"))
    assert all(lang_attr not in p.attrib for p in root.findall("releases/release/description/p"))


@pytest.mark.parametrize("kind", ["deb", "rpm"])
def test_packages_carry_every_catalog(packages, tmp_path, kind):
    root = tmp_path / kind
    if kind == "deb":
        run(["dpkg-deb", "-x", str(packages["deb"]), str(root)])
    else:
        unpack_rpm(packages["rpm"], root)
    for lang in LANGUAGES:
        mo = root / f"usr/share/locale/{lang}/LC_MESSAGES/{NAME}.mo"
        # A compiled catalog of this language (GNU MO magic, either order).
        data = mo.read_bytes()
        assert data[:4] in (b"\xde\x12\x04\x95", b"\x95\x04\x12\xde"), mo
        assert f"Language: {lang}\n".encode() in data, mo


def test_debian_doc_files(deb_root):
    doc = deb_root / f"usr/share/doc/{NAME}"
    changelog = gzip.decompress((doc / "changelog.gz").read_bytes()).decode()
    parsed = run(["dpkg-parsechangelog", "-l", "-"], input=changelog).stdout
    assert f"\nVersion: {VERSION}\n" in parsed and f"Source: {NAME}\n" in parsed, parsed
    copyright_text = (doc / "copyright").read_text()
    assert copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    assert "License: MIT" in copyright_text
    # The licence text is the repository's LICENSE, in the file's own layout.
    license_body = (SOURCE_DIR / "LICENSE").read_text().split("\n\n", 2)[2]
    first_line = license_body.splitlines()[0]
    assert f"\n {first_line}\n" in copyright_text


# --- identifier --------------------------------------------------------------


def generate(values_text, out_dir):
    """Runs the data-file generator on a values file; returns out_dir."""
    out_dir.mkdir(parents=True, exist_ok=True)
    values_file = out_dir / "package_values.cmake"
    values_file.write_text(values_text)
    env = dict(os.environ, SOURCE_DATE_EPOCH="1800000000")
    run(["cmake", f"-DVALUES={values_file}", f"-DOUT_DIR={out_dir}", f"-DSOURCE_DIR={SOURCE_DIR}",
         f"-DEXECUTABLE={NAME}", "-DMAINTAINER=Test Maintainer <test@example.org>", "-DLICENSE_ID=MIT",
         "-P", str(SOURCE_DIR / "cmake" / "PackageFiles.cmake")], env=env)
    return out_dir


def tree(root):
    """Every file under root: relative path -> content (gzip undone)."""
    files = {}
    for p in sorted(root.rglob("*")):
        if p.is_file():
            data = p.read_bytes()
            files[str(p.relative_to(root))] = gzip.decompress(data) if p.suffix == ".gz" else data
    return files


def cpack_settings(pkg_dir, tmp_path, generator):
    """Every CPACK_ variable the project config file sets for a generator."""
    config = (SOURCE_DIR / "cmake" / "CPackProject.cmake.in").read_text()
    config = config.replace("@pane_pkg_dir@", str(pkg_dir))
    script = tmp_path / f"dump-{pkg_dir.name}-{generator}.cmake"
    script.write_text(f'set(CPACK_GENERATOR "{generator}")\n' + config + """
get_cmake_property(names VARIABLES)
foreach(name IN LISTS names)
  if(name MATCHES "^CPACK_")
    message(STATUS "${name}=${${name}}")
  endif()
endforeach()
""")
    out = run(["cmake", "-P", str(script)]).stdout
    return dict(line[3:].split("=", 1) for line in out.splitlines() if line.startswith("-- CPACK_"))


def test_identifier_renames_the_desktop_files_and_nothing_else(values, build_dir, tmp_path):
    other = "org.example.Other"
    original = (build_dir / "packaging" / "package_values.cmake").read_text()
    changed = original.replace(f'set(PANE_PKG_IDENTIFIER "{IDENTIFIER}")', f'set(PANE_PKG_IDENTIFIER "{other}")')
    assert changed != original

    a = generate(original, tmp_path / "a")
    b = generate(changed, tmp_path / "b")
    files_a, files_b = tree(a / "root"), tree(b / "root")

    # The desktop entry, the metadata and the icons take the new name...
    # (The program and its catalogs come from the build, not from the record.)
    assert set(files_a) == {p.lstrip("/").removeprefix("usr/") for p in expected_files(NAME, IDENTIFIER, NAME)
                            if not p.startswith(("/usr/bin/", "/usr/share/locale/"))}
    renamed = {p.replace(IDENTIFIER, other): content for p, content in files_a.items()}
    assert set(files_b) == set(renamed)
    assert f"share/applications/{other}.desktop" in files_b
    for n in ICON_SIZES:
        assert files_b[f"share/icons/hicolor/{n}x{n}/apps/{other}.png"] == files_a[
            f"share/icons/hicolor/{n}x{n}/apps/{IDENTIFIER}.png"]
    # ...their texts differ only where they name it (the entry's icon, the
    # component id and launchable, the data directory in the manual page)...
    for path, content in files_b.items():
        assert IDENTIFIER.encode() not in content, path
        assert content == renamed[path].replace(IDENTIFIER.encode(), other.encode()), path
    assert f"Icon={other}\n".encode() in files_b[f"share/applications/{other}.desktop"]

    # ...and every other package value stays as it was.
    assert (a / "package_texts.cmake").read_text().replace(str(a), "") == \
        (b / "package_texts.cmake").read_text().replace(str(b), "")
    for generator in ["DEB", "RPM"]:
        settings_a = cpack_settings(a, tmp_path, generator)
        settings_b = cpack_settings(b, tmp_path, generator)
        assert settings_a["CPACK_PACKAGE_NAME"] == NAME
        assert {k: v.replace(str(a), "") for k, v in settings_a.items()} == \
            {k: v.replace(str(b), "") for k, v in settings_b.items()}


@pytest.mark.parametrize("change, reason", [
    (('set(PANE_PKG_CATEGORY "")', 'set(PANE_PKG_CATEGORY "Productivity")'), "not a main menu category"),
    (("icons/32x32.png;", "icons/missing.png;"), "icons/missing.png of the record does not exist"),
    (("icons/32x32.png;icons/128x128.png;icons/128x128@2x.png;", ""), "names no PNG icon"),
    (("icons/128x128.png;", "icons/32x32.png;"), "two icons of the record are 32x32"),
])
def test_generator_refuses_values_it_cannot_package(build_dir, tmp_path, change, reason):
    original = (build_dir / "packaging" / "package_values.cmake").read_text()
    changed = original.replace(*change)
    assert changed != original
    values_file = tmp_path / "package_values.cmake"
    values_file.write_text(changed)
    result = subprocess.run(
        ["cmake", f"-DVALUES={values_file}", f"-DOUT_DIR={tmp_path}", f"-DSOURCE_DIR={SOURCE_DIR}",
         f"-DEXECUTABLE={NAME}", "-DMAINTAINER=Test <test@example.org>", "-DLICENSE_ID=MIT",
         "-P", str(SOURCE_DIR / "cmake" / "PackageFiles.cmake")], capture_output=True, text=True)
    assert result.returncode != 0
    assert reason in result.stderr.replace("\n  ", " "), result.stderr


# --- the unpacked program ----------------------------------------------------


def deb_entries(deb):
    """Every path a .deb unpacks (without the root itself) -> whether it is a directory."""
    entries = {}
    for line in run(["dpkg-deb", "-c", str(deb)]).stdout.splitlines():
        mode, *_, path = line.split(None, 5)
        path = path.lstrip(".").rstrip("/")
        if path:
            entries[path] = mode.startswith("d")
    return entries


def control_fields(deb):
    text = run(["dpkg-deb", "-f", str(deb)]).stdout.strip()
    return dict(field.split(": ", 1) for field in re.split(r"\n(?=\S)", text))


@contextlib.contextmanager
def unpacked_program(root, tmp_path):
    """Runs root's program under xvfb-run with private user folders; gives the process.

    The environment is a minimal one, so that no proxy or display setting of
    the caller's reaches the program. The whole process group (xvfb-run, Xvfb,
    the program and the web engine's helpers) is ended with SIGTERM afterwards.
    """
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "WEBKIT_DISABLE_DMABUF_RENDERER": "1"}
    for name, sub in [("HOME", "home"), ("XDG_DATA_HOME", "home/data"), ("XDG_CONFIG_HOME", "home/config"),
                      ("XDG_CACHE_HOME", "home/cache"), ("XDG_RUNTIME_DIR", "runtime")]:
        env[name] = str(tmp_path / sub)
        (tmp_path / sub).mkdir(mode=0o700, parents=True, exist_ok=True)
    log = tmp_path / "stderr.txt"
    with open(log, "w") as err:
        proc = subprocess.Popen(["xvfb-run", "-a", str(root / "usr/bin" / NAME)], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                start_new_session=True)
    proc.log = log
    try:
        yield proc
    finally:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


def test_unpacked_program_starts_and_creates_its_data_directory(deb_root, tmp_path):
    data_dir = tmp_path / "home/data" / IDENTIFIER
    with unpacked_program(deb_root, tmp_path) as proc:
        deadline = time.monotonic() + 20
        while not data_dir.is_dir() and proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        assert data_dir.is_dir(), f"no data directory after start; stderr:\n{proc.log.read_text()}"
        time.sleep(3)  # it must stay up, not just get as far as the directory
        assert proc.poll() is None, f"exited with {proc.returncode}; stderr:\n{proc.log.read_text()}"


def test_loopback_variant_packages_like_the_product(packages, loopback_deb):
    # Only the service URL compiled into the program differs, so only the sizes may.
    assert set(deb_entries(loopback_deb)) == set(deb_entries(packages["deb"]))
    product, variant = control_fields(packages["deb"]), control_fields(loopback_deb)
    for fields in (product, variant):
        fields.pop("Installed-Size")
    assert variant == product
    assert loopback_deb.name == packages["deb"].name


def test_unpacked_loopback_variant_goes_to_its_service_and_removes_cleanly(loopback_deb, loopback_service,
                                                                              tmp_path):
    root = tmp_path / "root"
    run(["dpkg-deb", "-x", str(loopback_deb), str(root)])
    with unpacked_program(root, tmp_path) as proc:
        arrived = loopback_service.wait_for(LOOPBACK_PATH, 30)
        assert arrived, (f"no request for {loopback_service.url} within 30 s (exit status {proc.poll()}); "
                         f"stderr:\n{proc.log.read_text()}")
        # The page the service sent was shown and its script ran.
        assert loopback_service.wait_for(LOOPBACK_PATH + "loaded", 15), proc.log.read_text()
        assert proc.poll() is None, f"exited with {proc.returncode}; stderr:\n{proc.log.read_text()}"
    assert (tmp_path / "home/data" / IDENTIFIER).is_dir()

    # Removing the package, as dpkg does: its files, then its directories that
    # are empty. The program wrote nothing beside them, so nothing is left.
    for path, is_dir in sorted(deb_entries(loopback_deb).items(), key=lambda e: e[0].count("/"), reverse=True):
        target = root / path.lstrip("/")
        if not is_dir:
            target.unlink()
        elif not any(target.iterdir()):
            target.rmdir()
    assert sorted(str(p.relative_to(root)) for p in root.rglob("*")) == []


# --- debug symbols -------------------------------------------------------------


def build_id(path):
    notes = run(["readelf", "-n", str(path)]).stdout
    m = re.search(r"Build ID: ([0-9a-f]{16,})", notes)
    assert m, f"{path} has no build id:\n{notes}"
    return m.group(1)


def has_debug_info(path):
    return ".debug_info" in run(["readelf", "-S", "-W", str(path)]).stdout


def unpack_rpm(rpm, root):
    root.mkdir(parents=True)
    cpio = subprocess.run(f"rpm2cpio '{rpm}' | cpio -idm --quiet", shell=True, cwd=root,
                          capture_output=True, text=True)
    assert cpio.returncode == 0, cpio.stderr
    return root


@pytest.mark.parametrize("kind", ["deb", "rpm"])
def test_debug_symbols_are_in_a_package_of_their_own(packages, tmp_path, kind):
    # The program is stripped and keeps its build id; the symbols are in the
    # debug package under the path that debuggers and systemd-coredump look
    # up by that id.
    if kind == "deb":
        root, debug_root = tmp_path / "deb", tmp_path / "ddeb"
        run(["dpkg-deb", "-x", str(packages["deb"]), str(root)])
        run(["dpkg-deb", "-x", str(packages["ddeb"]), str(debug_root)])
        fields = control_fields(packages["ddeb"])
        assert fields["Package"] == f"{NAME}-dbgsym"
        assert f"{NAME} (= {VERSION})" in fields["Depends"], fields["Depends"]
    else:
        root = unpack_rpm(packages["rpm"], tmp_path / "rpm")
        debug_root = unpack_rpm(packages["debuginfo"], tmp_path / "debuginfo")
        header = run(["rpm", "-qp", "--qf", "%{NAME}|%{VERSION}", str(packages["debuginfo"])]).stdout
        assert header == f"{NAME}-debuginfo|{VERSION}"
    program = root / "usr/bin" / NAME
    bid = build_id(program)
    assert not has_debug_info(program), f"{program} is not stripped"
    symbols = debug_root / f"usr/lib/debug/.build-id/{bid[:2]}/{bid[2:]}.debug"
    listing = sorted(str(p.relative_to(debug_root)) for p in debug_root.rglob("*") if p.is_file())
    assert symbols.exists(), f"no {symbols.relative_to(debug_root)} in the debug package: {listing}"
    assert has_debug_info(symbols) and build_id(symbols) == bid
