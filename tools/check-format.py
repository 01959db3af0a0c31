#!/usr/bin/env python3
"""Holds the C and C++ sources to .clang-format (clang-format 14): lists
every file clang-format would change and fails, or with --fix reformats
them in place. The files are those git tracks (or, outside a git checkout,
those under the source folders), apart from the npm packages' and the
build folders'.

Usage: check-format.py [--root DIR] [--fix] [FILE...]
"""

import argparse
import os
import shutil
import subprocess
import sys

SUFFIXES = (".c", ".cpp", ".h")
SKIPPED = {"build", "node_modules", ".git"}
CLANG_FORMAT = "clang-format-14"


def sources(root):
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--", *("*" + s for s in SUFFIXES)],
                                capture_output=True, check=True).stdout.decode().split("\0")
        return sorted(f for f in listed if f and os.path.isfile(os.path.join(root, f)))
    except (OSError, subprocess.CalledProcessError):
        pass
    found = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED)
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names if n.endswith(SUFFIXES)]
    return sorted(found)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--fix", action="store_true", help="reformat the files in place")
    parser.add_argument("files", nargs="*", help="only these (relative to the root); default: all")
    args = parser.parse_args()
    tool = shutil.which(CLANG_FORMAT)
    if tool is None:
        print(f"FAIL: {CLANG_FORMAT} is missing (tools/setup-debian.sh test installs it)")
        return 1
    root = os.path.abspath(args.root)
    files = args.files or sources(root)
    if args.fix:
        subprocess.run([tool, "-i", "--", *files], cwd=root, check=True)
        return 0
    # --dry-run names each line clang-format would change; one line a file here.
    result = subprocess.run([tool, "--dry-run", "--", *files], cwd=root, capture_output=True, text=True)
    if result.returncode != 0 and not result.stderr:
        print(f"FAIL: {CLANG_FORMAT} exit code {result.returncode}")
        return 1
    unformatted = sorted({line.split(":", 1)[0] for line in result.stderr.splitlines()
                          if ": warning: code should be clang-formatted" in line or ": error:" in line})
    for name in unformatted:
        print(f"{name}: not as .clang-format lays it out (clang-format-14 -i {name})")
    if unformatted:
        print(f"FAIL: {len(unformatted)} of {len(files)} files; tools/check-format.py --fix reformats them all")
        return 1
    print(f"{len(files)} files as .clang-format lays them out")
    return 0


if __name__ == "__main__":
    sys.exit(main())
