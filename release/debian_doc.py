#!/usr/bin/env python3
"""Fills in the version, the release date, the maintainer, licence texts and
other fields in one of the Debian package's documents and, for an output ending in .gz,
compresses it as Debian wants it: gzip -9 with no name and no time in the
header, so the same source gives the same bytes.

A licence text (--licence NAME=FILE, for the placeholder @KV_LICENCE_NAME@)
is the file's text after its first paragraph of copyright lines, as the copyright format's
License paragraph holds it: every line indented by one space, a blank line
written as " ." (a space and a full stop).
"""

import argparse
import datetime
import email.utils
import gzip
import os
import re
import sys


def licence_paragraph(path):
    """The licence's text after the paragraph of its copyright lines."""
    with open(path, encoding="utf-8") as f:
        paragraphs = f.read().strip("\n").split("\n\n")
    first = next(i for i, p in enumerate(paragraphs)
                 if any(re.match(r"Copyright \((c|C)\) \d{4}", line) for line in p.split("\n")))
    body = "\n\n".join(paragraphs[first + 1:]).split("\n")
    return "\n".join(" " + line if line.strip() else " ." for line in body)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True, help="the release date, YYYY-MM-DD")
    parser.add_argument("--maintainer", required=True, help="Name <address>")
    parser.add_argument("--licence", action="append", default=[], metavar="NAME=FILE",
                        help="a licence text for @KV_LICENCE_NAME@")
    parser.add_argument("--field", action="append", default=[], metavar="NAME=VALUE",
                        help="a value for @NAME@")
    args = parser.parse_args()
    date = datetime.date.fromisoformat(args.date)
    noon = datetime.datetime(date.year, date.month, date.day, 12, tzinfo=datetime.timezone.utc)
    with open(args.source, encoding="utf-8") as f:
        text = f.read()
    text = (text.replace("@KV_VERSION@", args.version)
                .replace("@KV_RELEASE_DATE_RFC2822@", email.utils.format_datetime(noon))
                .replace("@KV_RELEASE_DATE@", date.isoformat())
                .replace("@KV_MAINTAINER@", args.maintainer)
                .replace("@KV_MAINTAINER_ADDRESS@", email.utils.parseaddr(args.maintainer)[1]))
    for field in args.field:
        name, value = field.split("=", 1)
        text = text.replace("@%s@" % name, value)
    for licence in args.licence:
        name, path = licence.split("=", 1)
        text = text.replace("@KV_LICENCE_%s@" % name, licence_paragraph(path))
    if "@KV_" in text:
        print("debian_doc: %s: a placeholder is left" % args.source, file=sys.stderr)
        return 1
    data = text.encode("utf-8")
    temporary = args.out + ".part"
    with open(temporary, "wb") as raw:
        if args.out.endswith(".gz"):
            with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as packed:
                packed.write(data)
        else:
            raw.write(data)
    os.replace(temporary, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
