#!/usr/bin/env python3
"""Runs GUSEXER on the emulated PC (the gusexer runner) and checks its WAV
and results file against what the script's own numbers say: pitch from the
frequency register, a pass's length from its samples and rate, a ramp's
slope and length from its rate and range, the volume law, the positions
read back, the memory round trips and the silence after the reset. A
fault shared by the driver and the card model still shows here wherever
the arithmetic says otherwise. The runner's stdout must be the results
file's lines, and a results file it cannot write its exit code 1 and one
line saying so."""

import argparse
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import exercise_sound as es  # noqa: E402
from exercise_checks import HOST, Checks, check_results_file, check_against_script, table  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--gusexer", required=True, help="the host runner")
    parser.add_argument("--work", required=True, help="scratch folder")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    wav = os.path.join(args.work, "gusexer.wav")
    results_path = os.path.join(args.work, "GUSEXER.TXT")
    try:
        run = subprocess.run([args.gusexer, "--wav", wav, "--results", results_path],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False,
                             timeout=es.HOST_RUN_TIMEOUT_S)
        # A results file the runner cannot write: exit code 1 and a line.
        unwritable = os.path.join(args.work, "missing", "GUSEXER.TXT")
        refused = subprocess.run([args.gusexer, "--wav", os.path.join(args.work, "again.wav"),
                                  "--results", unwritable], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True, check=False,
                                 timeout=es.HOST_RUN_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        print("FAIL: gusexer did not end within %d s" % es.HOST_RUN_TIMEOUT_S)
        return 1
    if run.returncode != 0:
        print(run.stdout + run.stderr)
        print("FAIL: gusexer ended with %d" % run.returncode)
        return 1
    if refused.returncode != 1 or refused.stderr != "gusexer: cannot write %s\n" % unwritable:
        print("FAIL: a results file in a missing folder gave exit code %d and %r"
              % (refused.returncode, refused.stderr))
        return 1
    # The program's lines on stdout as it writes them to its results file.
    with open(results_path, encoding="ascii", errors="replace", newline="") as f:
        written = f.read().replace("\r\n", "\n")
    if run.stdout != written or run.stderr != "":
        print(run.stdout + run.stderr)
        print("FAIL: gusexer's stdout is not its results file's lines (or it wrote to stderr)")
        return 1

    checks = Checks("host")
    try:
        results = es.Results(results_path)
        capture = es.Capture(wav, results)
    except es.CheckFailure as failure:
        print("FAIL: %s" % failure)
        return 1
    measured = {seg["n"]: capture.measure(seg) for seg in results.segments}
    check_results_file(checks, results)
    check_against_script(checks, results, capture, measured, HOST)
    print(table(results, {"host": measured}))
    print("clock: %.6f of the timer's" % capture.clock_ratio)
    return checks.report()


if __name__ == "__main__":
    sys.exit(main())
