#!/usr/bin/env python3
"""The card-measuring kit held against the cards the tests have. CARDMEAS
runs on one of them (the emulated PC through its host runner, DOSBox 0.74
or DOSBox-X); the kit's reader must recover from that card's sound every
figure the card's laws give (its --check), from the sound as the card
gave it and again after a simulated recording chain: resampled to 48 kHz
with 100 ppm of clock drift, 12 dB quieter, a 20 Hz high-pass and noise at
-80 dBFS. With --card model, also the program's own ends: no card, a
Ctrl-Break, a smaller card's memory; and the reader's refusals."""

import argparse
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import numpy as np  # noqa: E402

import run_cardmeas  # noqa: E402
from check_main import CheckFailure  # noqa: E402
from recording_chain import read_wav16, recording_chain, write_wav  # noqa: E402

ROOT = os.path.join(HERE, "..", "..")
TOOL = os.path.join(ROOT, "tools", "cardmeas-report.py")
TICK_S = 65536 / 1193182
SILENCE = 4 / 32768
BREAK_AT_S = 12.0   # emulated seconds after DOSBox-X's start: in the pan part


def report(recording, results, *options):
    run = subprocess.run([sys.executable, TOOL, recording, results] + list(options), capture_output=True,
                         text=True, timeout=300, check=False)
    return run.returncode, run.stdout, run.stderr


def read_any_wav(path):
    """(frames, channels) floats and rate, as the reader itself reads them."""
    import importlib.util
    spec = importlib.util.spec_from_file_location("cardmeas_report", TOOL)
    tool = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(tool)
    return tool.read_wav(path)


def check_card(card, recording, results, work, failures):
    """The reader's --check for the card on its own sound and after the chain."""
    mono = ["--mono"] if card == "dosbox-x" else []
    code, out, err = report(recording, results, "--check", card, *mono)
    print("--- %s, as the card gave it" % card)
    print(out + err)
    if code != 0:
        failures.append("%s: the reader did not recover the card's laws from its own sound" % card)
    samples, rate = read_any_wav(recording)
    chains = [("recorded", "the recording chain", {}, 16)]
    if card == "model":
        # The other end of what a recorder gives: 96 kHz in 24 bits, 24 dB
        # down, the recorder's clock 100 ppm slow.
        chains.append(("recorded-96k", "a 96 kHz 24-bit recording chain",
                       {"out_rate": 96000, "gain_db": -24.0, "drift_ppm": -100.0}, 24))
    for name, what, settings, bits in chains:
        chained = os.path.join(work, "%s-%s.wav" % (card, name))
        write_wav(chained, recording_chain(samples, rate, **settings), settings.get("out_rate", 48000),
                  bits=bits)
        code, out, err = report(chained, results, "--check", card, *mono)
        print("--- %s, after %s" % (card, what))
        print(out + err)
        if code != 0:
            failures.append("%s: the reader did not recover the card's laws after %s" % (card, what))


def last_line_tick(results):
    """The tick the last line of the results names: what would have played
    next when the break was seen there."""
    return max(int(re.search(r" at=(\d+)", l).group(1))
               for l in open(results, encoding="ascii") if re.search(r" at=\d+", l))


def check_program_ends(cardmeas, work, failures):
    """No card: the no-card line, exit 0. Ctrl-Break: exit 255 after ^C,
    the card silent, the results so far saved. A 512 KiB card: what reads
    above it, as the model's law says."""
    run = subprocess.run([cardmeas, "--wav", os.path.join(work, "none.wav"), "--results",
                          os.path.join(work, "none.txt"), "--card", "none"], capture_output=True, text=True,
                         timeout=60, check=False)
    lines = run.stdout.splitlines()
    if run.returncode != 0 or lines != [" Du lär ju ska ha ett GUS om du ska köra de hära.. "]:
        failures.append("no card: exit %d, lines %r; wanted the no-card line alone and 0" % (run.returncode, lines))
    wav, txt = os.path.join(work, "break.wav"), os.path.join(work, "break.txt")
    run = subprocess.run([cardmeas, "--wav", wav, "--results", txt, "--break-after-line", "40"],
                         capture_output=True, text=True, timeout=60, check=False)
    lines = run.stdout.splitlines()
    if run.returncode != 255 or not lines or lines[-1] != "^C":
        failures.append("Ctrl-Break: exit %d, last line %r; wanted ^C and 255" % (run.returncode, lines[-1:]))
    elif not os.path.exists(txt) or len(open(txt, encoding="ascii").read().splitlines()) != len(lines) - 1:
        failures.append("Ctrl-Break: the results file does not hold the lines shown before ^C")
    else:
        # What the line written when the break was seen announces never plays.
        x, rate = read_wav16(wav)
        marker = np.flatnonzero(np.abs(x) > 0.01)[0] / rate
        first = min(int(re.search(r" at=(\d+)", l).group(1)) for l in open(txt, encoding="ascii")
                    if l.startswith("burst "))
        after = x[int((marker + (last_line_tick(txt) - first) * TICK_S) * rate):]
        if len(after) and np.abs(after).max() > SILENCE:
            failures.append("Ctrl-Break: sound after the break was seen (level %.4f)" % np.abs(after).max())
    wav, txt = os.path.join(work, "512.wav"), os.path.join(work, "512.txt")
    subprocess.run([cardmeas, "--wav", wav, "--results", txt, "--card", "512"], capture_output=True,
                   timeout=60, check=False)
    code, out, err = report(wav, txt, "--check", "model")
    if code != 0 or "byte read above the card's 512 KiB" not in out:
        failures.append("a 512 KiB card: the memory above it not as the model's law says:\n" + out + err)


def check_break(exe, work, failures):
    """Ctrl-Break in DOSBox-X while CARDMEAS plays: exit code 255 (the runner
    checks it), the results so far saved without their end line, and no
    sound from the burst whose line was written when the break was seen."""
    results, recording = run_cardmeas.run_dosbox_x(exe, work, break_at_s=BREAK_AT_S)
    lines = open(results, encoding="ascii").read().splitlines()
    if not any(l.startswith("burst ") for l in lines) or any(l.startswith("end ") for l in lines):
        failures.append("Ctrl-Break: the results file holds %d lines, %s end line" % (
            len(lines), "with an" if any(l.startswith("end ") for l in lines) else "no burst line or an"))
        return
    x, rate = read_any_wav(recording)
    marker = np.flatnonzero(np.abs(x) > 0.01)[0] / rate
    first = min(int(re.search(r" at=(\d+)", l).group(1)) for l in lines if l.startswith("burst "))
    after = x[int((marker + (last_line_tick(results) - first) * TICK_S) * rate):]
    print("Ctrl-Break at %.1f s: %d lines saved, the last for tick %d, %.1f s of sound after it"
          % (BREAK_AT_S, len(lines), last_line_tick(results), len(after) / rate))
    if len(after) and np.abs(after).max() > SILENCE:
        failures.append("Ctrl-Break: sound after the break was seen (level %.4f)" % np.abs(after).max())


def check_reader(recording, results, work, failures):
    """Each recording the reader cannot read: one line on stderr, exit 2. A
    part the recording lacks, named as not measured; a staircase told from a
    smooth line; the model's sound failing another card's laws."""
    x, rate = read_wav16(recording)
    rng = np.random.default_rng(7)
    cases = {
        "no marker found": (rng.standard_normal(x.shape) * 0.01, rate, []),
        "too short": (x[:int(20 * rate)], rate, []),
        "clipped throughout": (np.clip(x * 40, -1, 1), rate, []),
        "a mono recording": (x.mean(axis=1, keepdims=True), rate, []),
        "record at 44,100 to 96,000 Hz": (x[::2], rate // 2, []),
    }
    for reason, (samples, at, options) in cases.items():
        path = os.path.join(work, "refused-%s.wav" % reason.split()[0])
        write_wav(path, samples, at)
        code, out, err = report(path, results, *options)
        if code != 2 or out or len(err.splitlines()) != 1 or reason not in err:
            failures.append("%s: exit %d, stdout %r, stderr %r; wanted one line saying so, exit 2"
                            % (reason, code, out[:200], err))
    # A part the recording lacks is named as not measured, the rest measured.
    header_and_bursts = open(results, encoding="ascii").read().splitlines()
    first = min(int(re.search(r" at=(\d+)", l).group(1)) for l in header_and_bursts if "part=headroom" in l)
    marker = min(int(re.search(r" at=(\d+)", l).group(1)) for l in header_and_bursts if "part=marker" in l)
    cut = x.copy()
    # Where the headroom part lies: its ticks after the marker, found by the
    # marker's onset in the sound.
    onset = np.flatnonzero(np.abs(x.mean(axis=1)) > 0.01)[0] / rate
    cut[int((onset + (first - marker) * TICK_S - 0.2) * rate):] = 0
    path = os.path.join(work, "without-headroom.wav")
    write_wav(path, cut, rate)
    code, out, err = report(path, results)
    if code != 0 or "not measured: headroom: no sound where the results file puts the part" not in out \
            or "not measured: pan" in out:
        failures.append("a recording without its headroom part: exit %d, wanted that part alone named as not "
                        "measured:\n%s%s" % (code, out[-600:], err))
    # An interpolation in 16 steps between two samples is told from a smooth
    # one: the slow voice's line replaced by such a staircase.
    slow = next(l for l in header_and_bursts if "part=slow" in l)
    at, ticks = (int(re.search(r" %s=(\d+)" % k, slow).group(1)) for k in ("at", "ticks"))
    start = int((onset + (at - marker) * TICK_S) * rate)
    t = np.arange(int(ticks * TICK_S * rate)) / rate
    position = t * (617400 / 16 / 512)    # samples of the voice, 1/512 a frame at 16 voices
    rising = np.floor(position) % 2 == 0
    step = np.floor((position % 1) * 16) / 16
    line = np.where(rising, -1 + 2 * step, 1 - 2 * step) * 0.35
    stairs = x.copy()
    stairs[start:start + len(line)] = line[:, None]
    path = os.path.join(work, "staircase.wav")
    write_wav(path, stairs, rate)
    code, out, err = report(path, results)
    if not re.search(r"\| interpolation steps between two samples +\| 16 +\|", out):
        failures.append("a staircase of 16 steps between two samples not measured as 16:\n%s%s"
                        % ("\n".join(l for l in out.splitlines() if "interpolation" in l), err))
    # A slow ramp that moves its whole increment every 512 frames is told
    # from one that moves a fraction every frame: the scale 3 increment 63
    # ramp's tone given such a staircase of 1.48 dB steps.
    ramp = next(l for l in header_and_bursts if "part=ramp" in l and " scale=3 increment=63" in l)
    at, ticks = (int(re.search(r" %s=(\d+)" % k, ramp).group(1)) for k in ("at", "ticks"))
    start = int((onset + (at - marker) * TICK_S) * rate)
    t = np.arange(int(ticks * TICK_S * rate)) / rate
    frames = 617400 / 16
    whole_steps = np.minimum(np.floor(t * frames / 512) * 63, 4080 - 1536)
    level = 0.25 * 1.002709201 ** -whole_steps * np.sin(2 * np.pi * (596 >> 1) / 512 * frames / 32 * t)
    stepped = x.copy()
    stepped[start:start + len(level)] = level[:, None]
    path = os.path.join(work, "stepped-ramp.wav")
    write_wav(path, stepped, rate)
    code, out, err = report(path, results, "--check", "model")
    if code != 1 or "FAIL: ramp scale 3 increment 63: its level's steps" not in out:
        failures.append("a ramp in whole steps every 512 frames passed as the model's smooth one:\n%s%s"
                        % ("\n".join(l for l in out.splitlines() if "scale 3" in l), err))
    # The laws tell the cards apart: the model's sound is not DOSBox 0.74's.
    code, out, err = report(recording, results, "--check", "dosbox")
    if code != 1:
        failures.append("the model's sound passed the check for DOSBox 0.74's laws")


def check_readme_tolerances(failures):
    """measure/README.md's tolerance table is the reader's."""
    import importlib.util
    spec = importlib.util.spec_from_file_location("cardmeas_report", TOOL)
    tool = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(tool)
    with open(os.path.join(ROOT, "measure", "README.md"), encoding="utf-8") as f:
        table = dict(re.findall(r"^\| `(\w+)` \| ([-0-9.]+) \|", f.read(), re.M))
    wanted = {key: float(value) for key, value in table.items()}
    if wanted != tool.TOLERANCES:
        failures.append("measure/README.md's tolerances %s are not the reader's %s" % (wanted, tool.TOLERANCES))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--card", choices=("model", "dosbox", "dosbox-x"), required=True)
    parser.add_argument("--cardmeas", help="the host runner (--card model)")
    parser.add_argument("--exe", help="CARDMEAS.EXE (the emulators)")
    parser.add_argument("--work", required=True, help="scratch folder")
    parser.add_argument("--base-conf", default=os.path.join(HERE, "..", "dos", "dosbox-gus.conf"))
    parser.add_argument("--break", dest="ctrl_break", action="store_true",
                        help="(dosbox-x) Ctrl-Break while it plays, instead of the laws")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    failures = []
    try:
        if args.ctrl_break:
            check_break(args.exe, args.work, failures)
            results = None
        elif args.card == "model":
            results, recording = run_cardmeas.run_host(args.cardmeas, args.work)
        elif args.card == "dosbox":
            for tool in ("dosbox", "timeout"):
                if shutil.which(tool) is None:
                    raise CheckFailure("%s is not installed (tools/setup-debian.sh test installs it)" % tool)
            results, recording = run_cardmeas.run_dosbox(args.exe, args.base_conf, args.work)
        else:
            if shutil.which("node") is None:
                raise CheckFailure("node is not installed (tools/setup-debian.sh test installs it)")
            results, recording = run_cardmeas.run_dosbox_x(args.exe, args.work)
        if results is not None:
            check_card(args.card, recording, results, args.work, failures)
        if args.card == "model":
            check_program_ends(args.cardmeas, args.work, failures)
            check_reader(recording, results, args.work, failures)
            check_readme_tolerances(failures)
    except CheckFailure as failure:
        failures.append(str(failure))
    for line in failures:
        print("FAIL: %s" % line)
    if failures:
        print("(files of the run: %s)" % args.work)
        return 1
    print("PASS: the kit on %s" % args.card)
    return 0


if __name__ == "__main__":
    sys.exit(main())
