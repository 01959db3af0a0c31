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
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exercise_sound as es  # noqa: E402
from exercise_checks import Checks, check_results_file, compare_cards, table  # noqa: E402

RUN_TIMEOUT_S = 150


def run_dosbox(exe, base_conf, work):
    """GUSEXER.EXE in DOSBox; returns (results file, raw capture)."""
    drive = os.path.join(work, "c")
    home = os.path.join(work, "home")
    os.makedirs(drive)
    os.makedirs(home)
    shutil.copy(exe, os.path.join(drive, "GUSEXER.EXE"))
    batch = ["@echo off", "GUSEXER", "set RC=0"] + ["if errorlevel %d set RC=%d" % (n, n) for n in range(1, 256)]
    batch += ["echo %RC%> RC.TXT"]
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as f:
        f.write("\r\n".join(batch) + "\r\n")
    config = os.path.join(work, "case.conf")
    with open(config, "w") as f:
        f.write('[autoexec]\nmount c "%s"\nc:\ncall RUN.BAT\nexit\n' % drive)
    sound = os.path.join(work, "sound.raw")
    env = dict(os.environ, HOME=home, SDL_AUDIODRIVER="disk", SDL_DISKAUDIODELAY="23",
               SDL_DISKAUDIOFILE=sound, SDL_VIDEODRIVER="dummy")
    started = time.monotonic()
    with open(os.path.join(work, "dosbox.log"), "w") as log:
        result = subprocess.run(["timeout", str(RUN_TIMEOUT_S), "dosbox", "-conf", base_conf, "-conf", config],
                                env=env, stdout=log, stderr=subprocess.STDOUT, check=False)
    if result.returncode != 0:
        raise es.CheckFailure("DOSBox ended with %d after %.1f s (124: the %d s timeout); see %s/dosbox.log"
                              % (result.returncode, time.monotonic() - started, RUN_TIMEOUT_S, work))
    rc_path = os.path.join(drive, "RC.TXT")
    if not os.path.exists(rc_path):
        raise es.CheckFailure("the batch file did not get past GUSEXER: no RC.TXT")
    with open(rc_path) as f:
        code = int(f.read().strip())
    if code != 0:
        raise es.CheckFailure("GUSEXER.EXE ended with exit code %d in DOSBox" % code)
    return os.path.join(drive, "GUSEXER.TXT"), sound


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
