#!/usr/bin/env python3
"""Makes the FreeDOS package of the DOS program, KVILLERB.ZIP, laid out as
FreeDOS packages are (paths relative to the install folder, %DOSDIR%):

    APPINFO/KVILLERB.LSM         the package's description (Begin3 ... End)
    APPS/KVILLERB/KVILLER.EXE    the program
    DOC/KVILLERB/README.TXT      its documentation and licence, as in the
    DOC/KVILLERB/LICENSE.TXT     DOS archive
    LINKS/KVILLER.BAT            starts it from the path
    SOURCE/KVILLERB/SOURCES.ZIP  the sources it is built from

Every name is 8.3 in upper case; the texts are code page 437 with CR LF.
The entries are written as the DOS archive's are (make_dos_archive.py):
made by MS-DOS, one date, fixed order, so the same inputs give the same
bytes."""

import argparse
import datetime
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_dos_archive import README_COLUMNS, TextError, dos_text, write_archive  # noqa: E402

PACKAGE = "KVILLERB"


def sources_zip(root, paths, date, out):
    """The sources, under their paths in the project, as one zip."""
    members = []
    for path in sorted(set(paths)):
        with open(os.path.join(root, path), "rb") as f:
            members.append((path, f.read(), False))
    write_archive(out, members, date)
    with open(out, "rb") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True, help="KVILLER.EXE")
    parser.add_argument("--texts", required=True, help="the DOS archive's texts (README.TXT, LICENSE.TXT)")
    parser.add_argument("--lsm", required=True, help="the LSM's source, UTF-8")
    parser.add_argument("--link", required=True, help="LINKS/KVILLER.BAT's source")
    parser.add_argument("--source-root", required=True, help="the project's folder")
    parser.add_argument("--source-list", required=True, help="a file of the sources' paths, one a line")
    parser.add_argument("--version", required=True)
    parser.add_argument("--maintainer", required=True)
    parser.add_argument("--date", required=True, help="the release date, YYYY-MM-DD")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        date = datetime.date.fromisoformat(args.date)
        fields = {"KV_VERSION": args.version, "KV_MAINTAINER": args.maintainer,
                  "KV_RELEASE_DATE": date.isoformat()}
        lsm = dos_text(args.lsm, fields, README_COLUMNS)
        link = dos_text(args.link, fields, README_COLUMNS)
    except (TextError, ValueError) as e:
        print("make_freedos_package: %s" % e, file=sys.stderr)
        return 1
    with open(args.source_list, encoding="utf-8") as f:
        paths = [line for line in f.read().splitlines() if line]
    root = os.path.abspath(args.source_root)
    for path in paths:
        if os.path.isabs(path) or ".." in path.split("/"):
            print("make_freedos_package: %s is not a path inside the project" % path, file=sys.stderr)
            return 1
    with open(args.exe, "rb") as f:
        exe = f.read()
    texts = {}
    for name in ("README.TXT", "LICENSE.TXT"):
        with open(os.path.join(args.texts, name), "rb") as f:
            texts[name] = f.read()
    sources = sources_zip(root, paths, date, args.out + ".sources")
    os.remove(args.out + ".sources")
    members = [
        ("APPINFO/%s.LSM" % PACKAGE, lsm, True),
        ("APPS/%s/KVILLER.EXE" % PACKAGE, exe, False),
        ("DOC/%s/README.TXT" % PACKAGE, texts["README.TXT"], True),
        ("DOC/%s/LICENSE.TXT" % PACKAGE, texts["LICENSE.TXT"], True),
        ("LINKS/KVILLER.BAT", link, True),
        ("SOURCE/%s/SOURCES.ZIP" % PACKAGE, sources, False),
    ]
    write_archive(args.out, members, date)
    return 0


if __name__ == "__main__":
    sys.exit(main())
