#!/usr/bin/env python3
"""Runs tools/make-speech.sh twice, each time with a home folder of its own
that nothing has used before (as the first run on a fresh machine, where a
sound library's first set-up once changed what espeak-ng spoke), into a
temporary file, and checks both against the committed assets/speech.u8 byte
for byte. Ends with 77 (skipped) where espeak-ng, sox or soxi is missing."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from check_main import CheckFailure, run_checks  # noqa: E402

SKIPPED = 77


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True, help="the checkout")
    args = parser.parse_args()
    missing = [tool for tool in ("espeak-ng", "sox", "soxi") if shutil.which(tool) is None]
    if missing:
        print("SKIP: %s not installed (tools/setup-debian.sh assets)" % ", ".join(missing))
        return SKIPPED
    with open(os.path.join(args.source, "assets/speech.u8"), "rb") as f:
        committed = f.read()

    def checks():
        with tempfile.TemporaryDirectory() as work:
            for run in (1, 2):
                home = os.path.join(work, "home-%d" % run)
                os.mkdir(home)
                out = os.path.join(work, "speech-%d.u8" % run)
                try:
                    result = subprocess.run([os.path.join(args.source, "tools/make-speech.sh"), out],
                                            capture_output=True, text=True, timeout=60,
                                            env=dict(os.environ, HOME=home))
                except subprocess.TimeoutExpired:
                    raise CheckFailure("make-speech.sh did not end within 60 s")
                if result.returncode != 0:
                    raise CheckFailure("make-speech.sh ended with %d:\n%s" % (result.returncode, result.stderr))
                with open(out, "rb") as f:
                    made = f.read()
                if made != committed:
                    first = next((i for i, (a, b) in enumerate(zip(made, committed)) if a != b),
                                 min(len(made), len(committed)))
                    raise CheckFailure("run %d made %d bytes that differ from assets/speech.u8 (%d bytes) "
                                       "from byte %d" % (run, len(made), len(committed), first))
        return {"regenerated": "twice, each in a fresh home: %d bytes, the committed ones" % len(committed)}
    return run_checks(checks)


if __name__ == "__main__":
    sys.exit(main())
