"""CARDMEAS on each of the three cards the tests have: the emulated PC (its
host runner, in virtual time), DOSBox 0.74 (headless, its sound captured by
SDL's disk writer) and DOSBox-X (the emulators package under Node, one
channel). Each run gives the results file and the card's sound as a WAV."""

import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
from check_main import CheckFailure  # noqa: E402
from recording_chain import write_wav  # noqa: E402

HOST_RUN_TIMEOUT_S = 120
# DOSBox-X at a fixed, modest speed (the show's DOS tests' 386): CARDMEAS
# needs little of the CPU, and at "max" the emulator adapts its cycles to
# the host's load. Its sound is held to the emulated time by run.js.
DOSBOX_X_CPU = {"cputype": "386", "core": "normal", "cycles": "fixed 3000"}


def run_host(cardmeas, work):
    wav = os.path.join(work, "model.wav")
    results = os.path.join(work, "CARDMEAS.TXT")
    try:
        run = subprocess.run([cardmeas, "--wav", wav, "--results", results], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, check=False, timeout=HOST_RUN_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        raise CheckFailure("cardmeas did not end within %d s" % HOST_RUN_TIMEOUT_S)
    if run.returncode != 0:
        raise CheckFailure("cardmeas ended with %d:\n%s" % (run.returncode, run.stdout))
    return results, wav


def run_dosbox(exe, base_conf, work):
    import dosbox_run
    drive = dosbox_run.make_drive(work, {"CARDMEAS.EXE": exe},
                                  ["@echo off"] + dosbox_run.run_keeping_exit_code("CARDMEAS")
                                  + [dosbox_run.SAVE_EXIT_CODE])
    dosbox_run.run_dosbox(work, drive, base_conf)
    code = dosbox_run.read_exit_code(drive, "CARDMEAS")
    if code != 0:
        raise CheckFailure("CARDMEAS.EXE ended with exit code %d in DOSBox" % code)
    with open(os.path.join(work, "sound.raw"), "rb") as f:
        raw = np.frombuffer(f.read(), "<i2")
    wav = os.path.join(work, "dosbox.wav")
    write_wav(wav, (raw[:len(raw) // 2 * 2] / 32768.0).reshape(-1, 2), 44100)
    return os.path.join(drive, "CARDMEAS.TXT"), wav


def run_dosbox_x(exe, work, break_at_s=None):
    """With break_at_s, Ctrl-Break is pressed that many emulated seconds
    after the start, and the run must end with exit code 255."""
    import run_dosbox_x_case
    os.makedirs(work, exist_ok=True)
    batch = os.path.join(work, "run.bat")
    with open(batch, "w", newline="") as f:
        f.write(run_dosbox_x_case.batch_file("CARDMEAS", dump=False))
    keys = [] if break_at_s is None else [{"after": "start", "delay_s": break_at_s,
                                           "keys": run_dosbox_x_case.CTRL_BREAK}]
    report, folder = run_dosbox_x_case.run(work, "cardmeas", {"CARDMEAS.EXE": exe, "RUN.BAT": batch},
                                           DOSBOX_X_CPU, keys=keys, read=["CARDMEAS.TXT"], sound=True)
    wanted = 0 if break_at_s is None else 255
    if report["exit_code"] != wanted:
        raise CheckFailure("CARDMEAS.EXE ended with exit code %d in DOSBox-X, wanted %d"
                           % (report["exit_code"], wanted))
    with open(os.path.join(folder, "sound.f32"), "rb") as f:
        mono = np.frombuffer(f.read(), "<f4").astype(np.float64)
    wav = os.path.join(work, "dosbox-x.wav")
    write_wav(wav, mono.reshape(-1, 1), int(report["sound_rate"]), floating=True)
    return os.path.join(folder, "CARDMEAS.TXT"), wav
