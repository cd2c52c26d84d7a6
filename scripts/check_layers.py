#!/usr/bin/env python3
"""Checks the include layering of src/.

Each folder of src/ may include only itself and the folders below it, in
this order (lowest first). Only window/ and app/ may include GTK, GDK or
WebKit headers, in quotes or in angle brackets. A folder missing from the
order fails the check, so a new folder has to be given its place here.

An include is placed where the compiler finds it: a quoted name first beside
the including file (so "../window/keys.hpp" from support/ is window/), then,
like every name in angle brackets, under src/, the one include directory.

    scripts/check_layers.py [SRC_DIR]

Prints one line per fault ("path:line: ...") and exits 1 if there is any.
"""
import os
import pathlib
import re
import sys

LAYERS = ["support", "config", "runtime", "assets", "bridge", "program", "window", "app"]
TOOLKIT_FOLDERS = {"window", "app"}
TOOLKIT_HEADER = re.compile(r"^(gtk|gdk|gdk-pixbuf|webkit2|webkit|jsc|JavaScriptCore|libsoup)[-/.\w]*/")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".h", ".hh", ".hpp", ".inc"}


def included_folder(src: pathlib.Path, path: pathlib.Path, kind: str, target: str) -> str | None:
    """The folder of src/ that an include names, or None outside src/."""
    found = src / target
    if kind == '"':
        beside = path.parent / target
        # The compiler looks beside the file first. A tree under test may lack
        # the header, so a name that climbs with ".." is taken beside the file
        # even when it is not there.
        if beside.exists() or ".." in pathlib.PurePath(target).parts:
            found = beside
    rel = pathlib.PurePath(os.path.relpath(os.path.normpath(found), os.path.normpath(src)))
    return None if rel.parts[0] == ".." or len(rel.parts) < 2 else rel.parts[0]


def check(src: pathlib.Path) -> list[str]:
    rank = {name: i for i, name in enumerate(LAYERS)}
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        rel = path.relative_to(src)
        if len(rel.parts) < 2:
            faults.append(f"{rel}: source file outside every layer folder")
            continue
        folder = rel.parts[0]
        if folder not in rank:
            faults.append(f"{rel}: folder {folder}/ has no place in the layer order {' < '.join(LAYERS)}")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, target = m.groups()
            shown = f'"{target}"' if kind == '"' else f"<{target}>"
            if TOOLKIT_HEADER.match(target) and folder not in TOOLKIT_FOLDERS:
                faults.append(f"{rel}:{number}: {folder}/ includes {shown}; only window/ and app/ may use GTK or WebKit")
                continue
            target_folder = included_folder(src, path, kind, target)
            if target_folder in rank and rank[target_folder] > rank[folder]:
                faults.append(f"{rel}:{number}: {folder}/ includes {shown}, from {target_folder}/ above it")
    return faults


def main(argv: list[str]) -> int:
    src = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    faults = check(src)
    for fault in faults:
        print(f"layering: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
