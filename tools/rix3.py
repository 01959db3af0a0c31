#!/usr/bin/env python3
"""Converts between PNG and the show's RIX3 picture format (standard library only).

  rix3.py encode IN.png OUT.rix [--dither]   grayscale PNG -> RIX3 picture
  rix3.py preview IN.rix OUT.png [--screen]  RIX3 picture -> PNG for viewing;
      --screen places it on the show's 320x200 white screen at column 76,
      line 24, where only picture rows 0..175 are visible.

RIX3 layout (little-endian): "RIX3", width u16, height u16, 0xAF, 0x00,
768-byte colour table (256 x r,g,b, 6-bit DAC values), then the pixel bytes.
"""
import struct
import sys
import zlib

WIDTH, HEIGHT = 142, 197
WHITE_FROM_ROW = 169           # rows 169..196 are always plain white
SCREEN_W, SCREEN_H = 320, 200  # where the show puts the picture
SCREEN_X, SCREEN_Y = 76, 24
VISIBLE_ROWS = 176             # picture rows 0..175 land on the screen


def palette():
    """The fixed colour table: black, a 13-step gray ramp, white, green filler."""
    pal = [(0, 0, 0)] * 2
    for i in range(2, 15):
        v = int(3 + (i - 2) * 55 / 12 + 0.5)  # round half up: 3, 8, 12, ... 58
        pal.append((v, v, v))
    pal.append((63, 63, 63))
    pal += [(0, 63, 0)] * (254 - 16 + 1)
    pal.append((63, 63, 63))
    assert len(pal) == 256
    return pal


# The 15 indices pixels may use, with their DAC brightness (0..63).
LEVELS = [(0, 0)] + [(i, palette()[i][0]) for i in range(2, 16)]

# 4x4 Bayer matrix for the optional ordered dither, as thresholds in -0.5..0.5.
BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


# ---------------------------------------------------------------- PNG input

def read_png(path):
    """Decodes an 8-bit PNG (gray, gray+alpha, RGB, RGBA or paletted) into
    rows of luminance 0..255, composited on white."""
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        sys.exit('%s: not a PNG file' % path)
    pos, idat, plte, trns = 8, b'', None, None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            w, h, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            plte = body
        elif kind == b'tRNS':
            trns = body
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            break
    if depth != 8 or interlace:
        sys.exit('%s: only 8-bit, non-interlaced PNGs are supported' % path)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    raw = zlib.decompress(idat)
    stride = w * channels
    rows, prev, p = [], bytearray(stride), 0
    for _ in range(h):
        ftype, line = raw[p], bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        unfilter(ftype, line, prev, channels)
        rows.append(line)
        prev = line
    out = []
    for line in rows:
        lum = []
        for x in range(w):
            px = line[x * channels:(x + 1) * channels]
            if ctype == 3:
                i = px[0]
                r, g, b = plte[3 * i:3 * i + 3]
                a = trns[i] if trns and i < len(trns) else 255
            elif ctype in (0, 4):
                r = g = b = px[0]
                a = px[1] if ctype == 4 else 255
            else:
                r, g, b = px[0], px[1], px[2]
                a = px[3] if ctype == 6 else 255
            y = 0.299 * r + 0.587 * g + 0.114 * b
            lum.append((y * a + 255 * (255 - a)) / 255)  # on a white ground
        out.append(lum)
    return w, h, out


def unfilter(ftype, line, prev, bpp):
    """Undoes one PNG scanline filter in place (types 0..4)."""
    n = len(line)
    if ftype == 0:
        return
    for i in range(n):
        a = line[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if ftype == 1:
            pred = a
        elif ftype == 2:
            pred = b
        elif ftype == 3:
            pred = (a + b) >> 1
        elif ftype == 4:
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
        else:
            sys.exit('bad PNG filter type %d' % ftype)
        line[i] = (line[i] + pred) & 0xFF


# --------------------------------------------------------------- PNG output

def write_png(path, w, h, rgb_rows):
    """Writes rows of (r,g,b) tuples as an 8-bit RGB PNG."""
    raw = bytearray()
    for row in rgb_rows:
        raw.append(0)
        for r, g, b in row:
            raw += bytes((r, g, b))

    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(bytes(raw), 9)))
        f.write(chunk(b'IEND', b''))


# ------------------------------------------------------------------ convert

def nearest(dac):
    """Index whose DAC brightness is closest to dac (0..63)."""
    return min(LEVELS, key=lambda lv: abs(lv[1] - dac))[0]


def encode(src, dst, dither):
    w, h, lum = read_png(src)
    if (w, h) != (WIDTH, HEIGHT):
        sys.exit('%s: is %dx%d, expected %dx%d' % (src, w, h, WIDTH, HEIGHT))
    pixels = bytearray()
    for y in range(h):
        for x in range(w):
            if y >= WHITE_FROM_ROW:
                pixels.append(15)
                continue
            dac = lum[y][x] * 63 / 255
            if dither:
                # Nudge by up to half a gray step so flat areas stay flat
                # and gradients break up instead of banding.
                t = (BAYER4[y % 4][x % 4] + 0.5) / 16 - 0.5
                dac += t * 4.6
            pixels.append(nearest(dac))
    header = b'RIX3' + struct.pack('<HH', w, h) + bytes((0xAF, 0x00))
    table = bytes(c for rgb in palette() for c in rgb)
    with open(dst, 'wb') as f:
        f.write(header + table + bytes(pixels))


def preview(src, dst, screen):
    data = open(src, 'rb').read()
    if data[:4] != b'RIX3':
        sys.exit('%s: not a RIX3 file' % src)
    w, h = struct.unpack('<HH', data[4:8])
    pal = [tuple(c * 255 // 63 for c in data[10 + 3 * i:13 + 3 * i])
           for i in range(256)]
    px = data[778:778 + w * h]
    rows = [[pal[px[y * w + x]] for x in range(w)] for y in range(h)]
    if not screen:
        write_png(dst, w, h, rows)
        return
    white = (255, 255, 255)
    scr = [[white] * SCREEN_W for _ in range(SCREEN_H)]
    for y in range(min(h, VISIBLE_ROWS)):
        for x in range(w):
            scr[SCREEN_Y + y][SCREEN_X + x] = rows[y][x]
    write_png(dst, SCREEN_W, SCREEN_H, scr)


def main(argv):
    flags = {a for a in argv if a.startswith('--')}
    args = [a for a in argv if not a.startswith('--')]
    if len(args) == 3 and args[0] == 'encode' and flags <= {'--dither'}:
        encode(args[1], args[2], '--dither' in flags)
    elif len(args) == 3 and args[0] == 'preview' and flags <= {'--screen'}:
        preview(args[1], args[2], '--screen' in flags)
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv[1:])
