#!/usr/bin/env python3
"""Makes the DOS release archive: KVILLER.EXE, CARDMEAS.EXE (the card's
measuring program), README.TXT, FILE_ID.DIZ and LICENSE.TXT, the texts turned from the project's UTF-8 sources into code
page 437 with CR LF line ends and held to their limits (an 80-column
screen; the 10 lines of 45 characters a file-area description gets). The
entries are written as a DOS archiver writes them: made by MS-DOS, the DOS
archive attribute alone (no Unix modes), the texts flagged as text. The
archive is the same bytes for the same inputs: fixed order, one fixed date
for every entry, nothing taken from the files' own times or modes."""

import argparse
import datetime
import os
import re
import sys
import zipfile

README_COLUMNS = 79
DIZ_LINES = 10
DIZ_COLUMNS = 45
# The entries' attributes as DOS keeps them: the archive bit (not yet backed
# up) in the external attributes; bit 0 of the internal ones marks a text.
DOS_ARCHIVE_ATTRIBUTE = 0x20
ZIP_TEXT = 0x01


class TextError(Exception):
    pass


def dos_text(path, fields, max_columns, max_lines=None):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for name, value in fields.items():
        text = text.replace("@%s@" % name, value)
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
    """members: (name, bytes, is a text)."""
    stamp = (date.year, date.month, date.day, 12, 0, 0)
    temporary = out + ".part"
    with zipfile.ZipFile(temporary, "w") as archive:
        for name, data, text in members:
            entry = zipfile.ZipInfo(name, stamp)
            entry.create_system = 0  # MS-DOS
            # Never 0: zipfile writes that as the Unix mode 0600.
            entry.external_attr = DOS_ARCHIVE_ATTRIBUTE
            entry.internal_attr = ZIP_TEXT if text else 0
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data, compresslevel=9)
    os.replace(temporary, out)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True, help="KVILLER.EXE")
    parser.add_argument("--cardmeas", required=True, help="CARDMEAS.EXE")
    parser.add_argument("--readme", required=True, help="README.TXT's source, UTF-8")
    parser.add_argument("--diz", required=True, help="FILE_ID.DIZ's source, UTF-8")
    parser.add_argument("--licence", required=True, help="LICENSE, the project's licence, UTF-8")
    parser.add_argument("--version", required=True)
    parser.add_argument("--maintainer", required=True, help="README.TXT's contact, Name <address>")
    parser.add_argument("--date", required=True, help="the release date, YYYY-MM-DD, on every entry")
    parser.add_argument("--out", required=True, help="the archive to write")
    parser.add_argument("--texts", help="a folder to write the texts to as well")
    args = parser.parse_args()
    try:
        date = datetime.date.fromisoformat(args.date)
        fields = {"KV_VERSION": args.version, "KV_MAINTAINER": args.maintainer,
                  "KV_RELEASE_DATE": date.isoformat()}
        readme = dos_text(args.readme, fields, README_COLUMNS)
        diz = dos_text(args.diz, fields, DIZ_COLUMNS, DIZ_LINES)
        licence = dos_text(args.licence, fields, README_COLUMNS)
    except (TextError, ValueError) as e:
        print("make_dos_archive: %s" % e, file=sys.stderr)
        return 1
    with open(args.exe, "rb") as f:
        exe = f.read()
    with open(args.cardmeas, "rb") as f:
        cardmeas = f.read()
    texts = [("README.TXT", readme), ("FILE_ID.DIZ", diz), ("LICENSE.TXT", licence)]
    if args.texts:
        for name, data in texts:
            with open(os.path.join(args.texts, name), "wb") as f:
                f.write(data)
    programs = [("KVILLER.EXE", exe, False), ("CARDMEAS.EXE", cardmeas, False)]
    write_archive(args.out, programs + [(n, d, True) for n, d in texts], date)
    return 0


if __name__ == "__main__":
    sys.exit(main())
