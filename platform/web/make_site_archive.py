#!/usr/bin/env python3
"""Makes the web page's release, kvillerbo-web-VERSION.zip: every file of
the site folder under one folder of that name, for any static host and any
folder on it (the page names its files by relative URLs only). The same
files give the same bytes: fixed order, every entry dated the release
date, mode 644."""

import argparse
import datetime
import os
import sys
import zipfile


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--site", required=True, help="the site folder")
    parser.add_argument("--folder", required=True, help="the folder they go under in the archive")
    parser.add_argument("--date", required=True, help="the release date, YYYY-MM-DD")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    date = datetime.date.fromisoformat(args.date)
    stamp = (date.year, date.month, date.day, 12, 0, 0)
    temporary = args.out + ".part"
    with zipfile.ZipFile(temporary, "w") as archive:
        names = [n for n in os.listdir(args.site)
                 if os.path.isfile(os.path.join(args.site, n)) and not n.endswith(".tmp")]
        for name in sorted(names):
            with open(os.path.join(args.site, name), "rb") as f:
                data = f.read()
            entry = zipfile.ZipInfo("%s/%s" % (args.folder, name), stamp)
            entry.create_system = 3  # Unix, for the modes
            entry.external_attr = (0o100644 << 16)
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data, compresslevel=9)
    os.replace(temporary, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
