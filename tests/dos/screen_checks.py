"""Checks on what SCRDUMP.EXE wrote (the text screen, cursor, vectors 0x1B
and 0x23, video mode, the BIOS's last-row byte, the keystrokes waiting in
the BIOS keyboard buffer) and on a screenshot of the picture."""

import struct

from check_main import CheckFailure

SCREEN_BYTES = 4000
COLUMNS = 80


class ScreenDump:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if len(data) != SCREEN_BYTES + 14:
            raise CheckFailure("%s: %d bytes, not %d" % (path, len(data), SCREEN_BYTES + 14))
        self.cells = data[:SCREEN_BYTES]
        self.cursor = (data[SCREEN_BYTES], data[SCREEN_BYTES + 1])
        self.break_vector = struct.unpack_from("<HH", data, SCREEN_BYTES + 2)
        self.ctrl_c_vector = struct.unpack_from("<HH", data, SCREEN_BYTES + 6)
        self.mode = data[SCREEN_BYTES + 10]
        self.columns = data[SCREEN_BYTES + 11]
        self.rows = data[SCREEN_BYTES + 12] + 1  # 0040:0084 holds the last row
        self.keys_waiting = data[SCREEN_BYTES + 13]

    def line(self, row):
        """Row's characters as bytes (code page 437), all 80 of them."""
        return bytes(self.cells[row * 2 * COLUMNS:(row + 1) * 2 * COLUMNS:2])

    def text(self):
        return "\n".join("%2d|%s|" % (r, self.line(r).decode("cp437")) for r in range(25)
                         if self.line(r).strip())


def check_text_screen(dump, lines, cursor):
    """The screen holds exactly these lines from the top (the rest blank),
    in 80-column mode 3, with the cursor at (row, column)."""
    seen = {"cursor": dump.cursor, "mode": dump.mode, "screen": "\n" + dump.text()}
    if dump.mode != 3 or dump.columns != COLUMNS:
        raise CheckFailure("video mode %d with %d columns, not mode 3 with 80" % (dump.mode, dump.columns))
    for row in range(25):
        want = lines[row].encode("cp437") if row < len(lines) else b""
        if dump.line(row) != want.ljust(COLUMNS, b" "):
            raise CheckFailure("line %d is %r, not %r; %s"
                               % (row, dump.line(row).decode("cp437"), want.decode("cp437"), seen))
    if dump.cursor != cursor:
        raise CheckFailure("cursor at %s, not %s; %s" % (dump.cursor, cursor, seen))
    return seen


def check_vectors_restored(before, after):
    if before.break_vector != after.break_vector or before.ctrl_c_vector != after.ctrl_c_vector:
        raise CheckFailure("vectors 0x1B/0x23 were %04X:%04X/%04X:%04X before the show, %04X:%04X/%04X:%04X after"
                           % (before.break_vector[1], before.break_vector[0],
                              before.ctrl_c_vector[1], before.ctrl_c_vector[0],
                              after.break_vector[1], after.break_vector[0],
                              after.ctrl_c_vector[1], after.ctrl_c_vector[0]))
    return {"int1B": "%04X:%04X" % (after.break_vector[1], after.break_vector[0])}


# --- The picture: the expected 320x200 frame from the RIX3 file, compared
# with a screenshot of DOSBox's window.
PICTURE_COLUMN, PICTURE_LINE = 76, 24
WHITE = (255, 255, 255)


def expected_frame(rix_path):
    with open(rix_path, "rb") as f:
        rix = f.read()
    width, height = struct.unpack_from("<HH", rix, 4)
    palette = [tuple((v << 2) | (v >> 4) for v in rix[10 + 3 * i:13 + 3 * i]) for i in range(256)]
    pixels = rix[778:]
    frame = [[palette[255]] * 320 for _ in range(200)]
    for y in range(height):
        if PICTURE_LINE + y >= 200:
            break
        for x in range(width):
            frame[PICTURE_LINE + y][PICTURE_COLUMN + x] = palette[pixels[y * width + x]]
    return frame


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        if end == len(data):
            raise CheckFailure("%s: a PPM cut short in its header" % path)
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise CheckFailure("%s: not an 8-bit P6 PPM" % path)
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    return width, height, pixels


def screen_frame(ppm_path):
    """The 320x200 frame inside the screenshot: the bounding box of the
    non-black area (DOSBox's window on the black root), sampled at pixel
    centres."""
    width, height, pixels = read_ppm(ppm_path)

    def pixel(x, y):
        i = 3 * (y * width + x)
        return tuple(pixels[i:i + 3])

    rows = [y for y in range(0, height, 2) if any(pixel(x, y) != (0, 0, 0) for x in range(0, width, 8))]
    cols = [x for x in range(0, width, 2) if any(pixel(x, y) != (0, 0, 0) for y in range(0, height, 8))]
    if not rows or not cols:
        return None
    left, top = cols[0], rows[0]
    w, h = cols[-1] - left + 2, rows[-1] - top + 2
    sx, sy = w / 320, h / 200
    return [[pixel(int(left + (x + 0.5) * sx), int(top + (y + 0.5) * sy)) for x in range(320)]
            for y in range(200)]


def frame_difference(a, b):
    total = 0
    for row_a, row_b in zip(a, b):
        for pa, pb in zip(row_a, row_b):
            total += sum(abs(u - v) for u, v in zip(pa, pb))
    return total / (320 * 200 * 3)


def check_picture(shots, rix_path):
    """One of the screenshots shows the picture at column 76, line 24 on
    white: mean difference from the expected frame under 4 levels of 255,
    and no match one pixel off."""
    expected = expected_frame(rix_path)
    best = None
    for shot in shots:
        frame = screen_frame(shot)
        if frame is None:
            continue
        difference = frame_difference(frame, expected)
        if best is None or difference < best[0]:
            best = (difference, shot, frame)
        if difference < 1:
            break
    if best is None:
        raise CheckFailure("no screenshot shows DOSBox's window")
    difference, shot, frame = best
    shifted = [row[1:] + [WHITE] for row in expected]
    seen = {"screenshot": shot, "difference": round(difference, 2),
            "difference_one_pixel_off": round(frame_difference(frame, shifted), 2)}
    if difference >= 4 or seen["difference_one_pixel_off"] <= difference:
        raise CheckFailure("no screenshot shows the picture at column %d, line %d on white; %s"
                           % (PICTURE_COLUMN, PICTURE_LINE, seen))
    return seen
