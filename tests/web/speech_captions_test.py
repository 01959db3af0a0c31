#!/usr/bin/env python3
"""Checks tools/speech-captions.py on small recordings made here, whose
sentences and pauses are known: the captions start and end at the sound's
edges, the pauses between sentences are the longest silences (a shorter
one inside a sentence is not a break), and a text whose sentences the
recording's pauses cannot carry is refused. Then the project's own
speech: one caption a sentence, in order, each starting and ending in
sound, none overlapping."""

import argparse
import importlib.util
import os
import sys

RATE = 1000.0               # samples a second in the made-up recordings


def load(path):
    spec = importlib.util.spec_from_file_location("speech_captions", path)
    tool = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(tool)
    return tool


def recording(parts):
    """parts: (seconds, loud) in turn; loud sound is a square wave."""
    out = bytearray()
    for seconds, loud in parts:
        n = int(round(seconds * RATE))
        out += bytes((128 + (40 if i % 2 else -40)) if loud else 128 for i in range(n))
    return bytes(out)


CASES = [
    # (what, parts, text, expected captions or None for a refusal)
    ("two sentences, leading and trailing silence",
     [(0.1, False), (0.5, True), (0.3, False), (0.4, True), (0.2, False)], "Hej! Hur mår du?",
     [[0.1, 0.6, "Hej!"], [0.9, 1.3, "Hur mår du?"]]),
    ("a short pause inside a sentence is not a break",
     [(0.5, True), (0.05, False), (0.5, True), (0.25, False), (0.3, True)], "Jag heter Elin. Hej.",
     [[0.0, 1.05, "Jag heter Elin."], [1.3, 1.6, "Hej."]]),
    ("three sentences, no silence at the ends",
     [(0.2, True), (0.2, False), (0.2, True), (0.3, False), (0.2, True)], "Ett. Två. Tre.",
     [[0.0, 0.2, "Ett."], [0.4, 0.6, "Två."], [0.9, 1.1, "Tre."]]),
    ("more sentences than pauses", [(0.1, False), (0.5, True), (0.1, False)], "Ett. Två.", None),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--assets", required=True)
    args = parser.parse_args()
    tool = load(args.tool)
    failures = []
    for what, parts, text, expected in CASES:
        try:
            got = tool.captions(recording(parts), text, RATE)
        except ValueError as e:
            got = None
            if expected is not None:
                failures.append("%s: refused (%s)" % (what, e))
            continue
        if got != expected:
            failures.append("%s: %s, not %s" % (what, got, expected))
    with open(os.path.join(args.assets, "speech.u8"), "rb") as f:
        samples = f.read()
    with open(os.path.join(args.assets, "speech.txt"), encoding="utf-8") as f:
        text = f.read()
    timed = tool.captions(samples, text, tool.PLAY_RATE)
    words = text.split()
    if " ".join(t for _, _, t in timed).split() != words:
        failures.append("the speech's captions %s are not its text" % [t for _, _, t in timed])

    def loud_at(seconds):
        at = int(seconds * tool.PLAY_RATE)
        return any(abs(b - 128) > tool.QUIET for b in samples[max(0, at - 200):at + 200])

    for i, (start, end, sentence) in enumerate(timed):
        if not start < end or (i and timed[i - 1][1] >= start) or not loud_at(start) or not loud_at(end):
            failures.append("the caption %r at %s to %s s is not on the sound" % (sentence, start, end))
    for failure in failures:
        print("FAIL: %s" % failure)
    if failures:
        return 1
    print("PASS: %d made-up recordings; the speech's %d captions %s"
          % (len(CASES), len(timed), [[a, b] for a, b, _ in timed]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
