#!/usr/bin/env python3
"""Gives every member of a .deb (an ar archive) the mode 100644, owner and
group 0 in its ar header, in place, so the package's bytes do not depend on
the umask of the process that wrote its members. Refuses a file that is not
a well-formed ar archive."""

import sys

MAGIC = b"!<arch>\n"
HEADER = 60


def normalise(data):
    if not data.startswith(MAGIC):
        raise ValueError("not an ar archive")
    out, pos = bytearray(data), len(MAGIC)
    while pos < len(data):
        header = data[pos:pos + HEADER]
        if len(header) != HEADER or header[58:60] != b"`\n":
            raise ValueError("a broken ar header at byte %d" % pos)
        size = int(header[48:58])
        out[pos + 28:pos + 34] = b"0".ljust(6)
        out[pos + 34:pos + 40] = b"0".ljust(6)
        out[pos + 40:pos + 48] = b"100644".ljust(8)
        pos += HEADER + size + (size & 1)
    if pos != len(data):
        raise ValueError("the last member runs past the end")
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        print("usage: normalise_deb.py PACKAGE.deb", file=sys.stderr)
        return 2
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = f.read()
    try:
        fixed = normalise(data)
    except ValueError as e:
        print("normalise_deb: %s: %s" % (path, e), file=sys.stderr)
        return 1
    if fixed != data:
        with open(path, "r+b") as f:
            f.write(fixed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
