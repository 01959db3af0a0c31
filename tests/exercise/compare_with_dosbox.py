#!/usr/bin/env python3
"""Runs GUSEXER.EXE in DOSBox 0.74 (headless, its sound captured through
SDL's disk driver, as the show's DOS tests do) and GUSEXER on the emulated
PC, and compares the two cards segment by segment: start and length
against the script, pitch, level, the ramps' slopes, lengths and periods,
the volume steps, left/right balance by order only, the positions and
control bytes read back, and the silence after the closing reset. DOSBox's
card was written by others from their own reading of the card: where it
and the project's card model agree, a fault shared by the driver and the
model would have to be DOSBox's too. Prints a table of both cards'
measurements."""

import argparse
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import dosbox_run  # noqa: E402
import exercise_sound as es  # noqa: E402
from exercise_checks import Checks, check_results_file, compare_cards, table  # noqa: E402


def run_dosbox(exe, base_conf, work):
    """GUSEXER.EXE in DOSBox; returns (results file, raw capture)."""
    drive = dosbox_run.make_drive(work, {"GUSEXER.EXE": exe},
                                  ["@echo off"] + dosbox_run.run_keeping_exit_code("GUSEXER")
                                  + [dosbox_run.SAVE_EXIT_CODE])
    dosbox_run.run_dosbox(work, drive, base_conf)
    code = dosbox_run.read_exit_code(drive, "GUSEXER")
    if code != 0:
        raise es.CheckFailure("GUSEXER.EXE ended with exit code %d in DOSBox" % code)
    return os.path.join(drive, "GUSEXER.TXT"), os.path.join(work, "sound.raw")


def run_host(gusexer, work):
    wav = os.path.join(work, "gusexer.wav")
    results = os.path.join(work, "GUSEXER.TXT")
    run = subprocess.run([gusexer, "--wav", wav, "--results", results],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
    if run.returncode != 0:
        raise es.CheckFailure("gusexer ended with %d:\n%s" % (run.returncode, run.stdout))
    return results, wav


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True, help="GUSEXER.EXE")
    parser.add_argument("--gusexer", required=True, help="the host runner")
    parser.add_argument("--work", required=True, help="scratch folder")
    parser.add_argument("--base-conf", default=os.path.join(here, "..", "dos", "dosbox-gus.conf"))
    args = parser.parse_args()
    for tool in ("dosbox", "timeout"):
        if shutil.which(tool) is None:
            print("FAIL: %s is not installed (tools/setup-debian.sh test installs it)" % tool)
            return 1
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(os.path.join(args.work, "dosbox"))
    os.makedirs(os.path.join(args.work, "host"))

    checks = Checks("DOSBox against the emulated PC")
    try:
        dos_results_path, dos_sound = run_dosbox(args.exe, args.base_conf, os.path.join(args.work, "dosbox"))
        host_results_path, host_wav = run_host(args.gusexer, os.path.join(args.work, "host"))
        results = {"host": es.Results(host_results_path), "dosbox": es.Results(dos_results_path)}
        # The two runs follow one script: the same segments at the same ticks.
        if results["host"].segments != results["dosbox"].segments:
            raise es.CheckFailure("the two runs' segment lines differ")
        captures = {"host": es.Capture(host_wav, results["host"]),
                    "dosbox": es.Capture(dos_sound, results["dosbox"])}
    except es.CheckFailure as failure:
        print("FAIL: %s" % failure)
        print("(files of the run: %s)" % args.work)
        return 1
    measured = {name: {seg["n"]: c.measure(seg) for seg in results[name].segments} for name, c in captures.items()}
    check_results_file(checks, results["dosbox"])
    compare_cards(checks, results["host"], captures, measured, "host", "dosbox")
    print(table(results["host"], measured))
    for name, c in captures.items():
        print("%s: capture clock %.5f of the timer's" % (name, c.clock_ratio))
    code = checks.report()
    if code:
        print("(files of the run: %s)" % args.work)
    return code


if __name__ == "__main__":
    sys.exit(main())
