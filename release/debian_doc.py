#!/usr/bin/env python3
"""Fills in the version and the release date in one of the Debian
package's documents and, for an output ending in .gz, compresses it as
Debian wants it: gzip -9 with no name and no time in the header, so the
same source gives the same bytes."""

import argparse
import datetime
import email.utils
import gzip
import os
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True, help="the release date, YYYY-MM-DD")
    args = parser.parse_args()
    date = datetime.date.fromisoformat(args.date)
    noon = datetime.datetime(date.year, date.month, date.day, 12, tzinfo=datetime.timezone.utc)
    with open(args.source, encoding="utf-8") as f:
        text = f.read()
    text = (text.replace("@KV_VERSION@", args.version)
                .replace("@KV_RELEASE_DATE_RFC2822@", email.utils.format_datetime(noon))
                .replace("@KV_RELEASE_DATE@", date.isoformat()))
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
