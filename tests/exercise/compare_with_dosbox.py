#!/usr/bin/env python3
"""Runs GUSEXER.EXE in an emulator, DOSBox 0.74 (its sound taken by its own
wave capture in the emulated time, as the show's DOS tests do) or DOSBox-X
(the emulators package under Node, tests/dos/dosbox-x/run.js, its sound
kept as the package hands it over, in the emulated time), and GUSEXER on the emulated PC. The
emulator's card is checked against the script's own arithmetic, as the
host's is, and against the emulated PC's card segment by segment: start
and length, pitch, level, the ramps' slopes, lengths and periods, the
volume steps, left/right balance by order only, the level a stopped voice
holds, the positions and control bytes read back, the silence between
segments and after the closing reset. The emulators' cards were written by
others from their own reading of the card: where they and the project's
card model agree, a fault shared by the driver and the model would have to
be theirs too. Where a card does what the real card does not, the check
says so and which card it is. Prints a table of both cards' measurements."""

import argparse
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
import dosbox_run  # noqa: E402
import exercise_sound as es  # noqa: E402
import run_dosbox_x_case  # noqa: E402
from exercise_checks import (TOLERANCES, Checks, check_against_script, check_results_file,  # noqa: E402
                             compare_cards, table)

# DOSBox-X with the card at 0x240 with 1024 KiB and a fixed number of
# cycles a millisecond ("max" adapts the cycles to the host's load, so the
# program's counted loops would last longer or shorter from one second to
# the next). Its sound, counted in samples, is the emulated time: run.js
# holds the clock the emulator reads to it, however busy the host is.
DOSBOX_X_CPU = {"cputype": "386", "core": "normal", "cycles": "fixed 3000"}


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


def run_dosbox_x(exe, work):
    """GUSEXER.EXE in DOSBox-X; returns (results file, capture)."""
    os.makedirs(work, exist_ok=True)
    batch = os.path.join(work, "run.bat")
    with open(batch, "w", newline="") as f:
        f.write(run_dosbox_x_case.batch_file("GUSEXER", dump=False))
    report, folder = run_dosbox_x_case.run(work, "gusexer", {"GUSEXER.EXE": exe, "RUN.BAT": batch},
                                           DOSBOX_X_CPU, read=["GUSEXER.TXT"], sound=True)
    print("DOSBox-X sessions started again after a trap while starting: %d" % report["start_up_traps"])
    if report["exit_code"] != 0:
        raise es.CheckFailure("GUSEXER.EXE ended with exit code %d in DOSBox-X" % report["exit_code"])
    sound = os.path.join(folder, "sound.f32")
    with open(sound + ".rate", "w") as f:
        f.write("%d\n" % report["sound_rate"])
    return os.path.join(folder, "GUSEXER.TXT"), sound


def run_host(gusexer, work):
    wav = os.path.join(work, "gusexer.wav")
    results = os.path.join(work, "GUSEXER.TXT")
    try:
        run = subprocess.run([gusexer, "--wav", wav, "--results", results],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False,
                             timeout=es.HOST_RUN_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        raise es.CheckFailure("gusexer did not end within %d s" % es.HOST_RUN_TIMEOUT_S)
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
    parser.add_argument("--emulator", choices=("dosbox", "dosbox-x"), default="dosbox")
    args = parser.parse_args()
    card = args.emulator
    tools = ("dosbox", "timeout", "Xvfb", "xdotool") if card == "dosbox" else ("node",)
    for tool in tools:
        if shutil.which(tool) is None:
            print("FAIL: %s is not installed (tools/setup-debian.sh test installs it)" % tool)
            return 1
    if card == "dosbox-x" and not os.path.isdir(os.path.join(here, "..", "dos", "dosbox-x", "node_modules",
                                                             "emulators")):
        print("FAIL: the emulators package is missing (tools/setup-debian.sh test installs it)")
        return 1
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(os.path.join(args.work, "host"))
    try:
        host_results_path, host_wav = run_host(args.gusexer, os.path.join(args.work, "host"))
    except es.CheckFailure as failure:
        print("FAIL: %s" % failure)
        print("(files of the run: %s)" % args.work)
        return 1
    work = os.path.join(args.work, card)
    os.makedirs(work)
    try:
        code = compare_run(card, args, work, host_results_path, host_wav)
    except es.CheckFailure as failure:
        print("FAIL: %s" % failure)
        code = 1
    if code != 0:
        print("(files of the run: %s)" % work)
    return code


def compare_run(card, args, work, host_results_path, host_wav):
    """One run of the emulator, checked against the script and the host's
    run; prints the table and the checks, returns 0 when every check holds."""
    if card == "dosbox":
        dos_results_path, dos_sound = run_dosbox(args.exe, args.base_conf, work)
    else:
        dos_results_path, dos_sound = run_dosbox_x(args.exe, work)
    results = {"host": es.Results(host_results_path), card: es.Results(dos_results_path)}
    # The two runs follow one script: the same segments at the same ticks.
    if results["host"].segments != results[card].segments:
        raise es.CheckFailure("the two runs' segment lines differ")
    captures = {"host": es.Capture(host_wav, results["host"]),
                card: es.Capture(dos_sound, results[card])}
    checks = Checks("%s against the script and the emulated PC" % card)
    measured = {name: {seg["n"]: c.measure(seg) for seg in results[name].segments} for name, c in captures.items()}
    check_results_file(checks, results[card])
    check_against_script(checks, results[card], captures[card], measured[card], TOLERANCES[card], card)
    compare_cards(checks, results["host"], captures, measured, "host", card, TOLERANCES[card])
    print(table(results["host"], measured))
    for name, c in captures.items():
        print("%s: capture clock %.5f of the timer's" % (name, c.clock_ratio))
    return checks.report()

if __name__ == "__main__":
    sys.exit(main())
