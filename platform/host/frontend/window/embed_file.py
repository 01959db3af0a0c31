#!/usr/bin/env python3
"""Writes a file's bytes as a C++ source: an array under the given name and
its size, for embedding an asset in the program at build time."""

import argparse
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--input", required=True)
    parser.add_argument("--name", required=True, help="the array's name")
    parser.add_argument("--header", required=True, help="the header declaring it")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.input, "rb") as f:
        data = f.read()
    rows = [", ".join("0x%02x" % b for b in data[i:i + 16]) for i in range(0, len(data), 16)]
    with open(args.out, "w", encoding="ascii") as f:
        f.write("// Generated at build time from %s by embed_file.py.\n" % args.input.rsplit("/", 1)[-1])
        f.write('#include "%s"\n\n' % args.header)
        f.write("const unsigned char %s[] = {\n    %s};\n" % (args.name, ",\n    ".join(rows)))
        f.write("const std::size_t %sSize = sizeof %s;\n" % (args.name, args.name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
