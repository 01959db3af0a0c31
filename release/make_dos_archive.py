#!/usr/bin/env python3
"""Makes the DOS release archive: KVILLER.EXE, README.TXT and FILE_ID.DIZ,
the two texts turned from the project's UTF-8 sources into code page 437
with CR LF line ends and held to their limits (an 80-column screen; the
10 lines of 45 characters a file-area description gets). The archive is
the same bytes for the same inputs: fixed order, one fixed date for every
entry, nothing taken from the files' own times or modes."""

import argparse
import datetime
import os
import re
import sys
import zipfile

README_COLUMNS = 79
DIZ_LINES = 10
DIZ_COLUMNS = 45


class TextError(Exception):
    pass


def dos_text(path, version, max_columns, max_lines=None):
    with open(path, encoding="utf-8") as f:
        text = f.read().replace("@KV_VERSION@", version)
    left = re.search(r"@[A-Z_]+@", text)
    if left:
        raise TextError("%s: a placeholder is left: %s" % (path, left.group(0)))
    lines = text.rstrip("\n").split("\n")
    for number, line in enumerate(lines, 1):
        if len(line) > max_columns:
            raise TextError("%s:%d: %d columns, more than %d" % (path, number, len(line), max_columns))
        if line != line.rstrip() or "\t" in line:
            raise TextError("%s:%d: a tab or trailing blanks" % (path, number))
    if max_lines is not None and len(lines) > max_lines:
        raise TextError("%s: %d lines, more than %d" % (path, len(lines), max_lines))
    try:
        return "".join(line + "\r\n" for line in lines).encode("cp437")
    except UnicodeEncodeError as e:
        raise TextError("%s: %s is not in code page 437" % (path, text[e.start:e.end]))


def write_archive(out, members, date):
    stamp = (date.year, date.month, date.day, 12, 0, 0)
    temporary = out + ".part"
    with zipfile.ZipFile(temporary, "w") as archive:
        for name, data in members:
            entry = zipfile.ZipInfo(name, stamp)
            entry.create_system = 0  # MS-DOS: no Unix modes in the archive
            entry.external_attr = 0
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data, compresslevel=9)
    os.replace(temporary, out)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True, help="KVILLER.EXE")
    parser.add_argument("--readme", required=True, help="README.TXT's source, UTF-8")
    parser.add_argument("--diz", required=True, help="FILE_ID.DIZ's source, UTF-8")
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True, help="the release date, YYYY-MM-DD, on every entry")
    parser.add_argument("--out", required=True, help="the archive to write")
    parser.add_argument("--texts", help="a folder to write README.TXT and FILE_ID.DIZ to as well")
    args = parser.parse_args()
    try:
        date = datetime.date.fromisoformat(args.date)
        readme = dos_text(args.readme, args.version, README_COLUMNS)
        diz = dos_text(args.diz, args.version, DIZ_COLUMNS, DIZ_LINES)
    except (TextError, ValueError) as e:
        print("make_dos_archive: %s" % e, file=sys.stderr)
        return 1
    with open(args.exe, "rb") as f:
        exe = f.read()
    texts = [("README.TXT", readme), ("FILE_ID.DIZ", diz)]
    if args.texts:
        for name, data in texts:
            with open(os.path.join(args.texts, name), "wb") as f:
                f.write(data)
    write_archive(args.out, [("KVILLER.EXE", exe)] + texts, date)
    return 0


if __name__ == "__main__":
    sys.exit(main())
