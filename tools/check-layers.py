#!/usr/bin/env python3
"""Checks every #include of the project's sources against the README's
Layout table: a file may include its own folder's headers and those its
folder's row lists under "may include", and nothing else of the project,
and what those include in turn, through any chain of includes, must be in
the same bounds (a public header that includes an internal one takes the
internal one to every file that includes it). The program's folders (the
rows marked freestanding) include no system header beyond <stdint.h> and
<stddef.h>. Exit code 0 when every line keeps to the layout, 1 with one
line per fault otherwise.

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


def includes_of(root, path):
    """The #include lines of a file: (line number, "<" or '"', target)."""
    found = []
    for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            found.append((number, match.group(1), match.group(2)))
    return found


def resolve(root, path, target):
    """The project file a quoted include names, relative to the root, or
    None (a platform's machine_access.h, found on the build's include path,
    or a test's support header)."""
    if "/" not in target:
        beside = path.parent / target
        return beside.relative_to(root).as_posix() if beside.is_file() else None
    return target if (root / target).is_file() else None


def check(root, rows):
    faults = []
    project = {}  # relative path -> its quoted includes resolved: (line, file)
    for path in sorted(sources(root)):
        rel = path.relative_to(root).as_posix()
        project[rel] = [(number, resolve(root, path, target))
                        for number, kind, target in includes_of(root, path) if kind == '"']
    for path in sorted(sources(root)):
        rel = path.relative_to(root).as_posix()
        row = row_of(rows, rel)
        if row is None:
            continue  # assets' and tools' own files have no place in the table
        own = next(f for f in sorted(row.folders, key=len, reverse=True) if rel.startswith(f))
        direct_faults = set()
        for number, kind, target in includes_of(root, path):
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
                direct_faults.add(number)
                continue
            if row_of(rows, target) is None or not (root / target).exists():
                if row.allowed is None:
                    continue  # tests name their support headers from tests/
                faults.append(f'{where}: "{target}" is no file of the project')
                direct_faults.add(number)
                continue
            if not may_include(row, own, target):
                faults.append(f'{where}: {own} may not include "{target}"')
                direct_faults.add(number)
        faults.extend(reached_faults(project, row, own, rel, direct_faults))
    return faults


def reached_faults(project, row, own, rel, direct_faults):
    """What the file reaches through the headers it includes: each project
    file its row does not allow, named once, at the include that leads
    there by the shortest chain, with the chain."""
    if row.allowed is None:
        return []
    faults = []
    seen = {rel}
    chains = []  # (the include's line, the files from there on)
    for number, first in project.get(rel, []):
        if first is not None and first not in seen and number not in direct_faults:
            seen.add(first)
            chains.append((number, [first]))
    # Breadth first, so the chain named is a shortest one.
    while chains:
        number, chain = chains.pop(0)
        for _, target in project.get(chain[-1], []):
            if target is None or target in seen:
                continue
            seen.add(target)
            through = chain + [target]
            if may_include(row, own, target):
                chains.append((number, through))
            else:
                path = " -> ".join([rel] + through)
                faults.append(f'{rel}:{number}: {own} may not reach "{target}" ({path})')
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
