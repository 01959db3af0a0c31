#!/usr/bin/env python3
"""Turns a code page 437 encoded 8x16 PCF bitmap font into C++ glyph data.

The build runs this on Terminus (Debian's xfonts-terminus-dos,
ter-u16n_ibm437.pcf.gz, SIL Open Font License 1.1). It reads the PCF
tables it needs (the accelerators for the font's ascent, the metrics, the
bitmaps and the encoding), takes the glyph the font encodes for each byte
0..255, places it in an 8x16 cell on the font's baseline and writes one
byte per glyph row (the leftmost pixel in bit 7) as

    const uint8_t kCp437Font[256][16]

Usage: pcf-to-cp437-font.py FONT.pcf[.gz] OUT.cpp
"""
import gzip
import struct
import sys

PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_COMPRESSED_METRICS = 0x100

CELL_WIDTH = 8
CELL_HEIGHT = 16


class Table:
    """One table: its format word says the byte order of what follows."""

    def __init__(self, data, offset):
        self.data = data
        (self.format,) = struct.unpack_from("<I", data, offset)
        self.big = bool(self.format & (1 << 2))
        self.pos = offset + 4

    def read(self, code):
        fmt = (">" if self.big else "<") + code
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += struct.calcsize(fmt)
        return values if len(values) > 1 else values[0]


def read_tables(data):
    if data[:4] != b"\x01fcp":
        raise SystemExit("not a PCF font")
    (count,) = struct.unpack_from("<I", data, 4)
    tables = {}
    for i in range(count):
        kind, _fmt, _size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
        tables[kind] = offset
    return tables


def read_metrics(table):
    if table.format & 0xFFFFFF00 == PCF_COMPRESSED_METRICS:
        count = table.read("H")
        return [tuple(b - 0x80 for b in table.read("5B")) for _ in range(count)]
    count = table.read("I")
    metrics = []
    for _ in range(count):
        lsb, rsb, width, ascent, descent, _attributes = table.read("hhhhhH")
        metrics.append((lsb, rsb, width, ascent, descent))
    return metrics


def font_ascent(data, tables):
    kind = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in tables else PCF_ACCELERATORS
    table = Table(data, tables[kind])
    table.read("8B")
    return table.read("i")


def glyph_rows(data, tables, metrics):
    """Each glyph's rows as lists of 0/1 pixels, left to right."""
    table = Table(data, tables[PCF_BITMAPS])
    pad = 1 << (table.format & 3)
    msbit_first = bool(table.format & (1 << 3))
    unit = 1 << ((table.format >> 4) & 3)
    count = table.read("I")
    offsets = [table.read("I") for _ in range(count)]
    table.read("4I")
    base = table.pos
    glyphs = []
    for (lsb, rsb, _width, ascent, descent), offset in zip(metrics, offsets):
        columns = rsb - lsb
        stride = ((columns + 7) // 8 + pad - 1) // pad * pad
        rows = []
        for r in range(ascent + descent):
            row = bytearray(data[base + offset + r * stride: base + offset + (r + 1) * stride])
            # Bytes within a scan unit are stored in the table's byte order.
            if unit > 1 and table.big != msbit_first:
                for u in range(0, len(row), unit):
                    row[u:u + unit] = row[u:u + unit][::-1]
            pixels = []
            for c in range(columns):
                byte = row[c // 8]
                bit = 7 - c % 8 if msbit_first else c % 8
                pixels.append((byte >> bit) & 1)
            rows.append(pixels)
        glyphs.append(rows)
    return glyphs


def encoding(data, tables):
    table = Table(data, tables[PCF_BDF_ENCODINGS])
    min2, max2, min1, max1, default = table.read("5H")
    span = max2 - min2 + 1
    indexes = [table.read("H") for _ in range(span * (max1 - min1 + 1))]

    def glyph_of(code):
        if min1 == max1 == 0 and min2 <= code <= max2:
            index = indexes[code - min2]
            return None if index == 0xFFFF else index
        return None

    return glyph_of, default


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    raw = open(sys.argv[1], "rb").read()
    data = gzip.decompress(raw) if raw[:2] == b"\x1f\x8b" else raw
    tables = read_tables(data)
    metrics = read_metrics(Table(data, tables[PCF_METRICS]))
    glyphs = glyph_rows(data, tables, metrics)
    ascent = font_ascent(data, tables)
    glyph_of, _default = encoding(data, tables)

    cells = []
    for code in range(256):
        cell = [0] * CELL_HEIGHT
        index = glyph_of(code)
        if index is not None:
            lsb, _rsb, _width, glyph_ascent, _descent = metrics[index]
            top = ascent - glyph_ascent
            for r, pixels in enumerate(glyphs[index]):
                y = top + r
                if not 0 <= y < CELL_HEIGHT:
                    continue
                for c, on in enumerate(pixels):
                    x = lsb + c
                    if on and 0 <= x < CELL_WIDTH:
                        cell[y] |= 0x80 >> x
        cells.append(cell)

    with open(sys.argv[2], "w", encoding="ascii") as out:
        out.write("// Generated from %s by tools/pcf-to-cp437-font.py.\n" % sys.argv[1].split("/")[-1])
        out.write('#include "emulator/render/cp437_font.h"\n\n')
        out.write("const uint8_t kCp437Font[256][16] = {\n")
        for code, cell in enumerate(cells):
            out.write("    {%s},  // 0x%02X\n" % (", ".join("0x%02X" % b for b in cell), code))
        out.write("};\n")


if __name__ == "__main__":
    main()
