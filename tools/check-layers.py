#!/usr/bin/env python3
"""Checks every #include of the project's sources against the README's
Layout table: a file may include its own folder's headers and those its
folder's row lists under "may include", and nothing else of the project.
The program's folders (the rows marked freestanding) include no system
header beyond <stdint.h> and <stddef.h>. Exit code 0 when every line keeps
to the layout, 1 with one line per fault otherwise.

Usage: check-layers.py [--root DIR]
"""

import argparse
import os
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".cpp", ".c", ".S"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
FREESTANDING_HEADERS = {"stdint.h", "stddef.h"}


class Row:
    def __init__(self, folders, allowed, freestanding):
        self.folders = folders        # e.g. ["tests/", "bench/"]
        self.allowed = allowed        # folders and files it may include; None: any
        self.freestanding = freestanding


def read_layout(readme):
    """The Layout section's table: | `folder/` | holds | `a/`, `b.h` | kind |."""
    text = readme.read_text(encoding="utf-8")
    section = re.search(r"^## Layout\n(.*?)(?=^## )", text, re.S | re.M)
    if not section:
        raise SystemExit(f"{readme}: no Layout section")
    rows = []
    for line in section.group(1).splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 4 or not cells[0].startswith("`"):
            continue
        folders = re.findall(r"`([^`]+/)`", cells[0])
        if cells[2] == "any":
            allowed = None
        else:
            allowed = re.findall(r"`([^`]+)`", cells[2])
        rows.append(Row(folders, allowed, cells[3] == "freestanding"))
    if not rows:
        raise SystemExit(f"{readme}: the Layout table has no rows")
    return rows


def row_of(rows, path):
    """The row of the most specific folder holding path (a/b/c.h)."""
    best, length = None, -1
    for row in rows:
        for folder in row.folders:
            if path.startswith(folder) and len(folder) > length:
                best, length = row, len(folder)
    return best


def may_include(row, own_folder, target):
    if target.startswith(own_folder):
        return True
    if row.allowed is None:
        return True
    for entry in row.allowed:
        if entry.endswith("/") and target.startswith(entry):
            return True
        if target == entry:
            return True
    return False


def sources(root):
    """The project's source files, the build folders, installed packages
    and hidden folders left out before they are entered (tests write into
    the build folders while this runs)."""
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [d for d in subfolders
                         if not d.startswith(".") and d not in ("build", "node_modules", "__pycache__")]
        for name in files:
            path = pathlib.Path(folder) / name
            if path.suffix in SOURCE_SUFFIXES:
                yield path


def check(root, rows):
    faults = []
    for path in sorted(sources(root)):
        rel = path.relative_to(root).as_posix()
        row = row_of(rows, rel)
        if row is None:
            continue  # assets' and tools' own files have no place in the table
        own = next(f for f in sorted(row.folders, key=len, reverse=True) if rel.startswith(f))
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, target = match.groups()
            where = f"{rel}:{number}"
            if kind == "<":
                if row.freestanding and target not in FREESTANDING_HEADERS:
                    faults.append(f"{where}: <{target}> in freestanding code (only <stdint.h>, <stddef.h>)")
                continue
            if "/" not in target:
                # A header found on the build's include path: a platform's
                # machine_access.h, or one beside the including file.
                if (path.parent / target).exists() or may_include(row, own, target):
                    continue
                faults.append(f'{where}: "{target}" is neither beside it nor one it may include')
                continue
            if row_of(rows, target) is None or not (root / target).exists():
                if row.allowed is None:
                    continue  # tests name their support headers from tests/
                faults.append(f'{where}: "{target}" is no file of the project')
                continue
            if not may_include(row, own, target):
                faults.append(f'{where}: {own} may not include "{target}"')
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent.parent)
    args = parser.parse_args()
    rows = read_layout(args.root / "README.md")
    faults = check(args.root, rows)
    for fault in faults:
        print(fault)
    if faults:
        print(f"FAIL: {len(faults)} includes cross the layout")
        return 1
    print("PASS: every include keeps to the layout")
    return 0


if __name__ == "__main__":
    sys.exit(main())
