#!/bin/bash
# Makes assets/picture.rix (the pupil's portrait the show displays) from
# assets/picture.svg: rsvg-convert renders it at 142x197, tools/rix3.py maps
# the grays onto the show's fixed 15-gray palette.
# Needs rsvg-convert (librsvg2-bin) and python3: `tools/setup-debian.sh assets`
# installs them.
set -euo pipefail

for tool in rsvg-convert python3; do
  command -v "$tool" >/dev/null || {
    echo "make-picture: $tool is missing; install it with: tools/setup-debian.sh assets" >&2
    exit 1
  }
done

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
svg="$root/assets/picture.svg"
out="$root/assets/picture.rix"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# White background so any transparency becomes the screen's white ground.
rsvg-convert -w 142 -h 197 -b white -f png -o "$tmp/picture.png" "$svg"
# No dithering: the drawing uses flat fills on the exact gray steps.
python3 "$root/tools/rix3.py" encode "$tmp/picture.png" "$out"
echo "make-picture: wrote $out ($(stat -c %s "$out") bytes)"
