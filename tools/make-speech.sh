#!/bin/bash
# Makes assets/speech.u8 (the pupil's spoken greeting) from assets/speech.txt:
# espeak-ng speaks the Swedish text, sox turns it into raw mono 8-bit unsigned
# PCM at 22000 Hz, exactly 232216 bytes long. The show asks the card for
# 22000 Hz, which it plays at 22383.5 Hz (show/speech.cpp says how).
# Needs espeak-ng and sox (soxi): `tools/setup-debian.sh assets` installs them.
# Usage: tools/make-speech.sh [OUT]   (default: assets/speech.u8)
set -euo pipefail

for tool in espeak-ng sox soxi; do
  command -v "$tool" >/dev/null || {
    echo "make-speech: $tool is missing; install it with: tools/setup-debian.sh assets" >&2
    exit 1
  }
done

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
txt="$root/assets/speech.txt"
out="${1:-$root/assets/speech.u8}"

rate=22000          # samples per second the show asks the card for
total=232216        # exact file length in samples (= bytes)
lead=2200           # 100 ms of silence before the speech
mintail=3300        # at least 150 ms of silence after the speech
voice="sv+f3"       # Swedish voice, female variant (the pupil is a girl)
speed=183           # words per minute, chosen so the speech fits in $total samples
pitch=55

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Speak the text (newlines become spaces so it is one utterance).
# espeak-ng's voice takes its noise from rand(), and even with -w it opens
# its sound output, whose PulseAudio client calls srand() when it first sets
# itself up in a home folder: the first run on a machine then speaks with
# other noise than the later, identical ones. So it runs here with a home
# of its own (no user's espeak-ng-data either) and a sound server that
# cannot be reached, where the client never seeds: rand() keeps its fixed
# start, and the speech its bytes.
mkdir "$tmp/home"
HOME="$tmp/home" PULSE_SERVER="unix:$tmp/no-sound-server" \
  espeak-ng -v "$voice" -s "$speed" -p "$pitch" -w "$tmp/raw.wav" "$(tr '\n' ' ' < "$txt")"

# Resample, cut the silence espeak-ng leaves around the speech, fade in/out
# by 50 ms against clicks and normalise the peak to -1 dBFS.
# (Two passes: fade needs the length, which is unknown until trimmed.)
sox -R "$tmp/raw.wav" -r "$rate" -c 1 -b 16 "$tmp/trim.wav" \
    silence 1 0.01 0.1% reverse silence 1 0.01 0.1% reverse
sox -R "$tmp/trim.wav" "$tmp/speech.wav" fade q 0.05 -0 0.05 gain -n -1

n="$(soxi -s "$tmp/speech.wav")"
if (( lead + n + mintail > total )); then
    echo "make-speech: speech is $n samples, too long for $total (raise speed)" >&2
    exit 1
fi

# Add the leading silence, pad the end with silence to the exact length and
# write headerless 8-bit unsigned samples; -R and no dither keep it repeatable
# and leave the silence at exactly 0x80.
sox -R "$tmp/speech.wav" -D -t raw -e unsigned-integer -b 8 -c 1 -r "$rate" "$out" \
    pad "${lead}s" "$(( total - lead - n ))s"

size="$(stat -c %s "$out")"
if (( size != total )); then
    echo "make-speech: $out is $size bytes, expected $total" >&2
    exit 1
fi
echo "make-speech: wrote $out ($size bytes, speech $n samples)"
