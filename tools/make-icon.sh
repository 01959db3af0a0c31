#!/bin/bash
# Makes assets/kvillerbo-icon-256.png, the program's icon at 256x256 for the
# hicolor theme, from assets/kvillerbo-icon.svg (which the package and the
# web page also carry as they are): rsvg-convert renders it.
# Needs rsvg-convert (librsvg2-bin): `tools/setup-debian.sh assets` installs it.
set -euo pipefail

command -v rsvg-convert >/dev/null || {
  echo "make-icon: rsvg-convert is missing; install it with: tools/setup-debian.sh assets" >&2
  exit 1
}

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
svg="$root/assets/kvillerbo-icon.svg"
out="$root/assets/kvillerbo-icon-256.png"

rsvg-convert -w 256 -h 256 -f png -o "$out.part" "$svg"
mv "$out.part" "$out"
echo "make-icon: wrote $out ($(stat -c %s "$out") bytes)"
