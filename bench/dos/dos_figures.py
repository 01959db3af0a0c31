#!/usr/bin/env python3
"""Prints the DOS program's figures (a benchmark, not a test; nothing here
passes or fails on a number):

- the speech upload's instructions per byte, counted in the disassembly of
  the upload loop (objdump), and whether the loop makes any call;
- the .EXE's size and what its header asks DOS for beyond the file;
- per DOSBox-X cycles setting (the emulators package under Node), times on
  the emulator's own clock (its sound sample count): the whole run without
  a card (start-up, the search, the one line, the exit), between two PC
  speaker beeps of a batch file, to 10 ms; and read off the frames:
  greeting to graphics (the 4 s pause plus the upload), the 11 s hold (the
  picture complete to text mode), and from these the pause and the
  upload. The pause is taken to run as long, relative to what was asked,
  as the hold (the same wait code); the upload is what remains.

- per DOSBox 0.74 cycles setting (with --dosbox), in DOSBox's captured
  sound, the time from a PC speaker beep the batch file makes right before
  the program to the speech's onset (start-up, the 4 s pause, the upload),
  and from the onset to a beep right after the program (the picture's
  drawing, the 11 s hold, the goodbye and the exit).

Usage: bench/dos/dos_figures.py [--exe KVILLER.EXE] [--cycles "fixed 10000" ...]
       [--dosbox max auto 3000 ...]
(by default the build/default program and the cycles settings max, auto,
fixed 3000, fixed 10000 and fixed 50000; DOSBox 0.74 only when asked)."""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "dos"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import capture_checks  # noqa: E402
import run_dosbox_x_case as dosbox_x  # noqa: E402

SPEECH_BYTES = 232216
PAUSE_S, HOLD_S = 4.0, 11.0
# BEEP.COM (8086): timer 2 at 1 kHz to the PC speaker for 65,535 loop
# passes, then off; exit code 0.
BEEP_COM = bytes([0xB0, 0xB6, 0xE6, 0x43, 0xB0, 0xA9, 0xE6, 0x42, 0xB0, 0x04, 0xE6, 0x42,
                  0xE4, 0x61, 0x0C, 0x03, 0xE6, 0x61, 0xB9, 0xFF, 0xFF, 0xE2, 0xFE,
                  0xE4, 0x61, 0x24, 0xFC, 0xE6, 0x61, 0xB8, 0x00, 0x4C, 0xCD, 0x21])
LOUD = 0.02
# WAIT.COM (8086): waits 18 BIOS ticks (int 0x1A), so that DOSBox's last
# sound reaches its capture before it exits.
WAIT_COM = bytes([0xB4, 0x00, 0xCD, 0x1A, 0x89, 0xD3, 0x83, 0xC3, 0x12, 0xB4, 0x00, 0xCD, 0x1A,
                  0x39, 0xDA, 0x72, 0xF8, 0xB8, 0x00, 0x4C, 0xCD, 0x21])
DEFAULT_CYCLES = ["max", "auto", "fixed 3000", "fixed 10000", "fixed 50000"]


def upload_loop(elf):
    """(instructions in the upload loop, calls in it): the loop is the span
    from the last backward jump's target to that jump, in the function
    whose name holds Upload."""
    text = subprocess.run(["objdump", "-d", "-mi386", "-Maddr16,data16", elf], capture_output=True,
                          text=True, check=True).stdout
    match = re.search(r"^[0-9a-f]+ <([^>]*Upload[^>]*)>:\n(.*?)(?:\n\n|\Z)", text, re.S | re.M)
    if not match:
        raise SystemExit("no Upload function in %s" % elf)
    lines = []
    for line in match.group(2).splitlines():
        fields = line.split("\t")
        if len(fields) >= 3:
            lines.append((int(fields[0].strip().rstrip(":"), 16), fields[2].strip()))
    jumps = [(at, int(m.group(1), 16)) for at, ins in lines
             if (m := re.match(r"j\w+\s+([0-9a-f]+)", ins)) and int(m.group(1), 16) < at]
    end, start = jumps[-1]
    body = [ins for at, ins in lines if start <= at <= end]
    return len(body), sum(1 for ins in body if ins.startswith("call"))


def exe_facts(exe):
    with open(exe, "rb") as f:
        header = f.read(32)
    (_, last, pages, _, header_paras, min_paras, _, ss, sp, _, ip, cs) = struct.unpack("<12H", header[:24])
    size = os.path.getsize(exe)
    return {"bytes": size, "extra_paragraphs_needed": min_paras, "cs": cs, "ss": ss, "sp": "0x%04X" % sp}


def cpu_for(cycles):
    return {"core": "normal", "cputype": "386", "cycles": cycles}


def no_card_run(exe, cycles, work):
    """Seconds from one beep's onset to the next's, KVILLER (no card)
    between them."""
    beep = os.path.join(work, "BEEP.COM")
    with open(beep, "wb") as f:
        f.write(BEEP_COM)
    batch = os.path.join(work, "beeps.bat")
    with open(batch, "w", newline="") as f:
        f.write("@echo off\r\nBEEP\r\nKVILLER\r\nBEEP\r\necho 0> RC.TXT\r\n")
    report, _ = dosbox_x.run(work, "beeps-" + re.sub(r"\W", "-", cycles),
                             {"KVILLER.EXE": exe, "BEEP.COM": beep, "RUN.BAT": batch}, cpu_for(cycles),
                             card=False)
    loud = report["loudness"]
    onsets = [i / 100 for i in range(1, len(loud)) if loud[i] > LOUD >= loud[i - 1]]
    return onsets[1] - onsets[0] if len(onsets) == 2 else None


def show_times(exe, cycles, work):
    batch = os.path.join(work, "run.bat")
    with open(batch, "w", newline="") as f:
        f.write(dosbox_x.batch_file("KVILLER", dump=False))
    report, _ = dosbox_x.run(work, re.sub(r"\W", "-", cycles), {"KVILLER.EXE": exe, "RUN.BAT": batch},
                             cpu_for(cycles))
    hold = report["text_again"] - report["picture_done"]
    greeting_to_graphics = report["graphics"] - report["greeting"]
    pause = PAUSE_S * hold / HOLD_S
    return {"no_card_run_s": no_card_run(exe, cycles, work), "greeting_to_graphics_s": greeting_to_graphics,
            "hold_s": hold, "pause_s": pause, "upload_s": greeting_to_graphics - pause}


def dosbox_hold(exe, cycles, work):
    """DOSBox 0.74 with its sound captured, PC speaker beeps right before
    and right after KVILLER: (seconds from the first beep to the speech's
    onset: loading, start-up, the search, the greeting, the 4 s pause and
    the upload; seconds from the speech's onset to the second beep: the
    picture's drawing, the 11 s hold, the goodbye and the exit)."""
    folder = os.path.join(work, "dosbox-" + cycles)
    drive = os.path.join(folder, "c")
    os.makedirs(drive)
    shutil.copy(exe, os.path.join(drive, "KVILLER.EXE"))
    with open(os.path.join(drive, "BEEP.COM"), "wb") as f:
        f.write(BEEP_COM)
    with open(os.path.join(drive, "WAIT.COM"), "wb") as f:
        f.write(WAIT_COM)
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as f:
        f.write("@echo off\r\nBEEP\r\nKVILLER\r\nBEEP\r\nWAIT\r\n")
    config = os.path.join(folder, "case.conf")
    with open(config, "w") as f:
        f.write("[cpu]\ncycles=%s\n[speaker]\npcspeaker=true\n[autoexec]\nmount c \"%s\"\nc:\n"
                "call RUN.BAT\nexit\n" % (cycles, drive))
    sound = os.path.join(folder, "sound.raw")
    env = dict(os.environ, HOME=folder, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIODELAY="23", SDL_DISKAUDIOFILE=sound)
    subprocess.run(["timeout", "150", "dosbox", "-conf", os.path.join(ROOT, "tests", "dos", "dosbox-gus.conf"),
                    "-conf", config], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    capture = capture_checks.read_capture(sound)
    recording = capture_checks.read_recording(os.path.join(ROOT, "assets", "speech.u8"))
    onset = capture_checks.coarse_onset(capture, recording) / capture_checks.CAPTURE_RATE
    rate = capture_checks.CAPTURE_RATE
    after = int((onset + 10.7) * rate)
    first = next((i for i in range(int(onset * rate)) if abs(capture[i]) > 4000), None)
    last = next((i for i in range(after, len(capture)) if abs(capture[i]) > 4000), None)
    return (None if first is None else onset - first / rate,
            None if last is None else last / rate - onset)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe", default=os.path.join(ROOT, "build", "default", "platform", "dos", "KVILLER.EXE"))
    parser.add_argument("--cycles", nargs="*", default=DEFAULT_CYCLES)
    parser.add_argument("--dosbox", nargs="*", default=[], help="DOSBox 0.74 cycles settings")
    args = parser.parse_args()
    elf = args.exe + ".elf"
    if os.path.exists(elf):
        count, calls = upload_loop(elf)
        print("upload loop: %d instructions per byte, %d calls (%s)" % (count, calls, elf))
    print("file: %s" % exe_facts(args.exe))
    work = tempfile.mkdtemp(prefix="dos-figures-")
    try:
        for cycles in args.cycles:
            t = show_times(args.exe, cycles, work)
            run = "%.2f s" % t["no_card_run_s"] if t["no_card_run_s"] is not None else "not seen"
            print("cycles=%-12s no-card run %s, greeting to graphics %.3f s, hold %.3f s (%+.1f%%),"
                  " pause %.3f s, upload %.3f s"
                  % (cycles, run, t["greeting_to_graphics_s"], t["hold_s"],
                     100 * (t["hold_s"] / HOLD_S - 1), t["pause_s"], t["upload_s"]))
            sys.stdout.flush()
        for cycles in args.dosbox:
            before, after = dosbox_hold(args.exe, cycles, work)
            shown = ["%.2f s" % t if t is not None else "(no beep found)" for t in (before, after)]
            print("DOSBox 0.74 cycles=%-8s beep to the speech's onset %s, onset to the beep after"
                  " the program %s" % (cycles, shown[0], shown[1]))
            sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
