#!/usr/bin/env python3
"""Runs the show in virtual time with --wav and checks, with the same checks
as the DOSBox runs, that the WAV holds the speech recording played once at
the card's rate (594/1024 x 38,587 Hz) with silence after it."""

import argparse
import os
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import capture_checks  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kvillerbo", required=True)
    parser.add_argument("--assets", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        wav_path = os.path.join(work, "speech.wav")
        try:
            subprocess.run([args.kvillerbo, "--fast", "--wav", wav_path], check=True, stdout=subprocess.DEVNULL,
                           timeout=60)
        except subprocess.TimeoutExpired:
            print("FAIL: kvillerbo --fast did not end within 60 s")
            return 1
        with wave.open(wav_path, "rb") as wav:
            if (wav.getframerate(), wav.getnchannels(), wav.getsampwidth()) != (44100, 2, 2):
                print("FAIL: the WAV is not 44,100 Hz 16-bit stereo")
                return 1
            raw_path = os.path.join(work, "speech.raw")
            with open(raw_path, "wb") as raw:
                raw.write(wav.readframes(wav.getnframes()))
        try:
            report = capture_checks.check_speech(raw_path, os.path.join(args.assets, "speech.u8"))
        except capture_checks.CheckFailure as failure:
            print("FAIL:", failure)
            return 1
    print("speech found:", report)
    return 0


if __name__ == "__main__":
    sys.exit(main())
