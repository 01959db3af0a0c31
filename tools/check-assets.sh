#!/bin/bash
# Checks the show's media files: assets/speech.u8 (raw 8-bit speech) and
# assets/picture.rix (RIX3 portrait). Exits non-zero with a message on failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

python3 - "$root/assets/speech.u8" "$root/assets/picture.rix" <<'PY'
import struct, sys

speech, picture = sys.argv[1], sys.argv[2]
errors = []

s = open(speech, 'rb').read()
if len(s) != 232216:
    errors.append('%s: %d bytes, expected 232216' % (speech, len(s)))

d = open(picture, 'rb').read()
if len(d) != 28752:
    errors.append('%s: %d bytes, expected 28752' % (picture, len(d)))
else:
    w, h = struct.unpack('<HH', d[4:8])
    if d[:4] != b'RIX3' or (w, h) != (142, 197) or d[8:10] != b'\xaf\x00':
        errors.append('%s: bad RIX3 header %r' % (picture, d[:10]))
    # Expected colour table: black x2, gray ramp, white, green filler, white.
    want = [(0, 0, 0)] * 2
    want += [(int(3 + k * 55 / 12 + 0.5),) * 3 for k in range(13)]
    want += [(63, 63, 63)] + [(0, 63, 0)] * 239 + [(63, 63, 63)]
    got = [tuple(d[10 + 3 * i:13 + 3 * i]) for i in range(256)]
    for i, (g, e) in enumerate(zip(got, want)):
        if g != e:
            errors.append('%s: colour %d is %r, expected %r' % (picture, i, g, e))
    px = d[778:]
    bad = sorted(set(px) - ({0} | set(range(2, 16))))
    if bad:
        errors.append('%s: pixels use indices %r (allowed: 0, 2..15)' % (picture, bad))
    if any(b != 15 for b in px[169 * 142:]):
        errors.append('%s: rows 169..196 are not all white (15)' % picture)

for e in errors:
    print('check-assets: ' + e, file=sys.stderr)
if errors:
    sys.exit(1)
print('check-assets: OK')
PY
