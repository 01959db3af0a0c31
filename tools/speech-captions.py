#!/usr/bin/env python3
"""Times the speech's sentences (assets/speech.txt) from the recording
itself (assets/speech.u8, 8-bit unsigned, silence exactly 0x80): the
pauses between sentences are the recording's longest silences, one fewer
than there are sentences. Writes a JSON list of [start_s, end_s, text],
in seconds from the recording's first sample as the card plays it."""

import argparse
import json
import re
import sys

# The card plays the speech at Frequency Control 594 of 16 voices' 38,587 Hz.
PLAY_RATE = 594 / 1024 * 1_000_000 / (1.619695497 * 16)
BLOCK_S = 0.01              # the loudness is looked at in blocks this long
QUIET = 3                   # a block whose samples all stay this close to 0x80 is silent


def silences(samples, rate):
    """(start_s, length_s) of every run of silent blocks."""
    block = max(1, int(rate * BLOCK_S))
    runs = []
    start = None
    blocks = range(0, len(samples), block)
    for index, at in enumerate(blocks):
        quiet = max(abs(b - 128) for b in samples[at:at + block]) <= QUIET
        if quiet and start is None:
            start = index
        if not quiet and start is not None:
            runs.append((start * block / rate, (index - start) * block / rate))
            start = None
    if start is not None:
        runs.append((start * block / rate, (len(blocks) - start) * block / rate))
    return runs


def captions(samples, text, rate):
    sentences = [s for s in re.split(r"(?<=[.!?])\s+", text.strip()) if s]
    runs = silences(samples, rate)
    length = len(samples) / rate
    # The sound runs from the end of the leading silence to the start of the trailing one.
    first = runs[0][1] if runs and runs[0][0] == 0 else 0.0
    last = runs[-1][0] if runs and runs[-1][0] + runs[-1][1] >= length - BLOCK_S else length
    inner = [r for r in runs if r[0] > 0 and r[0] + r[1] < last + 1e-9 and r[0] < last]
    pauses = sorted(sorted(inner, key=lambda r: -r[1])[:len(sentences) - 1])
    if len(pauses) != len(sentences) - 1:
        raise ValueError("%d sentences but %d pauses in the recording" % (len(sentences), len(pauses)))
    starts = [first] + [p[0] + p[1] for p in pauses]
    ends = [p[0] for p in pauses] + [last]
    return [[round(a, 2), round(b, 2), s] for a, b, s in zip(starts, ends, sentences)]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--recording", required=True, help="assets/speech.u8")
    parser.add_argument("--text", required=True, help="assets/speech.txt")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.recording, "rb") as f:
        samples = f.read()
    with open(args.text, encoding="utf-8") as f:
        text = f.read()
    try:
        timed = captions(samples, text, PLAY_RATE)
    except ValueError as e:
        print("speech-captions: %s" % e, file=sys.stderr)
        return 1
    with open(args.out, "w", encoding="utf-8") as f:
        json.dump(timed, f, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
