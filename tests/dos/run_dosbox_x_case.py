#!/usr/bin/env python3
"""Runs KVILLER.EXE in DOSBox-X (the WebAssembly build of the npm package
"emulators", under Node, offline; dosbox-x/run.js) for what DOSBox 0.74
cannot do: a CPU older than the 386, a keyboard Ctrl-Break that reaches
int 0x1B, and a Ctrl-C or other keys, sent at a chosen moment of the show, a start with the timer
interrupt masked (the BIOS tick standing still), a start on a taller
text screen (80x50 or 80x28, made by the BIOS's font load), and an EGA. Times are the
emulator's own (its sound sample count), not the BIOS tick the program
waits on; the emulator's clock is held to that time (dosbox-x/emulated_clock.js),
so it is the emulated time on a busy machine too."""

import argparse
import json
import os
import shutil
import subprocess
import sys
from dataclasses import dataclass, field

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import screen_checks  # noqa: E402
from check_main import CheckFailure, run_checks  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
GOODBYE = " Det var allt för idag. Vi ses snart igen kanske. Hejrå! "
CPU_LINE = " Det här programmet kräver en 386 eller bättre. "
NO_CARD = " Du lär ju ska ha ett GUS om du ska köra de hära.. "
RUN_TIMEOUT_S = 120
PICTURE_HOLD_S = 11.0
WELCOME_PAUSE_S = 4.0
KEY_CTRL, KEY_PAUSE, KEY_C = 341, 284, 67   # the emulator's key codes: left Ctrl, Pause, C
KEY_A, KEY_ENTER = 65, 257
SILENCE = 0.01                   # of full scale
START_UP_TRAPS = []              # the sessions started again, by name


@dataclass
class Case:
    what: str
    cpu: dict = field(default_factory=dict)
    key: dict = None       # run.js key trigger
    phase: str = ""        # where the key must have landed
    check: str = ""        # another check than the CPU line or the break
    rows: int = 25         # of the text screen the program starts on
    machine: str = ""      # DOSBox-X's machine type, if not its default (VGA)
    breaks: bool = True    # the key stops the show (else it plays to its end)


SHOW_CPU = {"cputype": "386", "core": "normal", "cycles": "fixed 3000"}
CTRL_BREAK = [KEY_CTRL, KEY_PAUSE]
CTRL_C = [KEY_CTRL, KEY_C]

CASES = {
    "cpu-286": Case("an 80286: the line and exit code 1, nothing else",
                    {"cputype": "286", "core": "normal", "cycles": "fixed 3000"}),
    "cpu-8086": Case("an 8086: the line and exit code 1, nothing else",
                     {"cputype": "8086", "core": "normal", "cycles": "fixed 3000"}),
    "break-pause": Case("Ctrl-Break 2 s into the greeting pause", SHOW_CPU,
                        {"after": "greeting", "delay_s": 2.0, "keys": CTRL_BREAK}, "pause"),
    "break-upload": Case("Ctrl-Break during the speech upload", SHOW_CPU,
                         {"after": "greeting", "delay_s": WELCOME_PAUSE_S + 0.8, "keys": CTRL_BREAK},
                         "upload"),
    "break-hold": Case("Ctrl-Break 2 s into the picture hold", SHOW_CPU,
                       {"after": "graphics", "delay_s": 2.0, "keys": CTRL_BREAK}, "hold"),
    "ctrl-c-pause": Case("Ctrl-C 2 s into the greeting pause", SHOW_CPU,
                         {"after": "greeting", "delay_s": 2.0, "keys": CTRL_C}, "pause"),
    "ctrl-c-upload": Case("Ctrl-C during the speech upload", SHOW_CPU,
                          {"after": "greeting", "delay_s": WELCOME_PAUSE_S + 0.8, "keys": CTRL_C}, "upload"),
    "ctrl-c-hold": Case("Ctrl-C 2 s into the picture hold", SHOW_CPU,
                        {"after": "graphics", "delay_s": 2.0, "keys": CTRL_C}, "hold"),
    "keys-hold": Case("A and Enter 2 s into the picture hold: the show plays on, the keys gone at its end",
                      SHOW_CPU, {"after": "graphics", "delay_s": 2.0, "keys": [KEY_A, KEY_ENTER]}, "hold",
                      breaks=False),
    "tall-50": Case("started on 80x50 full of text, no card: the clear blanks every row", SHOW_CPU, check="tall", rows=50),
    "tall-28": Case("started on 80x28 full of text, no card: the clear blanks every row", SHOW_CPU, check="tall",
                    rows=28),
    "ega": Case("an EGA: the speech behind the greeting, no picture, then the goodbye", SHOW_CPU,
                check="ega", machine="ega"),
    "tick-masked": Case("the timer interrupt masked: the BIOS tick stands still through the show",
                        SHOW_CPU, check="tick"),
}

# .COM programs that mask and unmask IRQ 0 (the BIOS tick) at the PIC.
MASK_TICK = bytes([0xE4, 0x21, 0x0C, 0x01, 0xE6, 0x21, 0xCD, 0x20])    # in al,21h; or al,1; out 21h,al; int 20h
UNMASK_TICK = bytes([0xE4, 0x21, 0x24, 0xFE, 0xE6, 0x21, 0xCD, 0x20])  # in al,21h; and al,0FEh; ...


def reference_program(text):
    """An 8086 .COM that writes text and CR LF through int 0x10's teletype,
    then ends with exit code 1: the screen the CPU check must give."""
    message = text.encode("cp437") + b"\r\n\0"
    code = bytes([
        0xBE, 0x16, 0x01,        # mov si, message (0x116)
        0xAC,                    # next: lodsb
        0x08, 0xC0,              # or al, al
        0x74, 0x09,              # jz done
        0xB4, 0x0E,              # mov ah, 0x0E
        0xBB, 0x07, 0x00,        # mov bx, 7
        0xCD, 0x10,              # int 0x10
        0xEB, 0xF2,              # jmp next
        0xB8, 0x01, 0x4C,        # done: mov ax, 0x4C01
        0xCD, 0x21,              # int 0x21
    ])
    assert len(code) == 0x16
    return code + message


TALL_ATTRIBUTE = 0x1E  # yellow on blue


def tall_screen_program(rows):
    """A .COM that loads the BIOS's 8x8 (50 rows) or 8x14 (28 rows) font in
    mode 3, fills every cell with 'x' in TALL_ATTRIBUTE and puts the cursor
    at the start of the last row."""
    font = {50: 0x12, 28: 0x11}[rows]
    cells = 80 * rows
    return bytes([
        0xB8, font, 0x11,                  # mov ax, 11xxh: load the ROM font
        0xB3, 0x00,                        # mov bl, 0
        0xCD, 0x10,                        # int 10h
        0xB8, 0x00, 0xB8,                  # mov ax, 0B800h
        0x8E, 0xC0,                        # mov es, ax
        0x31, 0xFF,                        # xor di, di
        0xB9, cells & 0xFF, cells >> 8,    # mov cx, cells
        0xB8, ord("x"), TALL_ATTRIBUTE,    # mov ax, attribute:'x'
        0xF3, 0xAB,                        # rep stosw
        0xB4, 0x02,                        # mov ah, 2
        0x30, 0xFF,                        # xor bh, bh
        0xBA, 0x00, rows - 1,              # mov dx, (rows - 1) * 256
        0xCD, 0x10,                        # int 10h
        0xCD, 0x20,                        # int 20h
    ])


def tall_reference_program(rows, text):
    """An 8086 .COM that leaves the screen the program must leave there:
    every row blank in TALL_ATTRIBUTE, text and CR LF on row 0 (through the
    teletype, which keeps the cells' attribute); exit code 0."""
    message = text.encode("cp437") + b"\r\n\0"
    code = bytes([
        0xB8, 0x00, 0x06,                  # mov ax, 0600h: blank the window
        0xB7, TALL_ATTRIBUTE,              # mov bh, attribute
        0x31, 0xC9,                        # xor cx, cx
        0xBA, 79, rows - 1,                # mov dx, last row:79
        0xCD, 0x10,                        # int 10h
        0xB4, 0x02,                        # mov ah, 2
        0x30, 0xFF,                        # xor bh, bh
        0x31, 0xD2,                        # xor dx, dx
        0xCD, 0x10,                        # int 10h
        0xBE, 0x2A, 0x01,                  # mov si, message (0x12A)
        0xAC,                              # next: lodsb
        0x08, 0xC0,                        # or al, al
        0x74, 0x09,                        # jz done
        0xB4, 0x0E,                        # mov ah, 0x0E
        0xBB, 0x07, 0x00,                  # mov bx, 7
        0xCD, 0x10,                        # int 0x10
        0xEB, 0xF2,                        # jmp next
        0xB8, 0x00, 0x4C,                  # done: mov ax, 0x4C00
        0xCD, 0x21,                        # int 0x21
    ])
    assert len(code) == 0x2A
    return code + message


# A .COM that clears the screen by setting text mode 3 (mov ax, 3; int 10h;
# int 20h): the batch's start instead of the shell's CLS, on whose console
# write DOSBox-X's WebAssembly build now and then traps ("unreachable" in
# DOS_Shell::CMD_CLS, device_CON::Write), before the case has begun.
CLEAR_SCREEN = bytes([0xB8, 0x03, 0x00, 0xCD, 0x10, 0xCD, 0x20])


def batch_file(program, dump, before=(), after=()):
    lines = ["@echo off"]
    if dump:
        lines.append("SCRDUMP BEFORE.BIN")
    else:
        lines.append("CLEAR")
    lines += list(before) + [program, "set RC=0"]
    lines += ["if errorlevel %d set RC=%d" % (n, n) for n in range(1, 256)]
    lines += list(after)
    if dump:
        lines.append("SCRDUMP AFTER.BIN")
    lines.append("echo %RC%> RC.TXT")
    return "\r\n".join(lines) + "\r\n"


def config(cpu, card=True, machine=""):
    text = ["[dosbox]", "machine=%s" % machine] if machine else []
    text += ["[cpu]"] + ["%s=%s" % item for item in cpu.items()]
    text += ["[gus]", "gus=%s" % ("true" if card else "false"), "gusbase=240", "gusirq=5", "gusdma=3",
             "[sblaster]", "sbtype=none",
             "[autoexec]", "mount c .", "c:", "call RUN.BAT"]
    return "\n".join(text) + "\n"


def run(work, name, files, cpu, keys=(), frame=False, read=(), card=True, sound=False, machine=""):
    """One DOSBox-X session; returns run.js's report and the folder with the
    files read back (and with sound, its sound as sound.f32)."""
    folder = os.path.join(work, name)
    os.makedirs(folder)
    clear = os.path.join(folder, "CLEAR.COM")
    with open(clear, "wb") as f:
        f.write(CLEAR_SCREEN)
    files = dict(files, **{"CLEAR.COM": clear})
    # Fixed cycles emulate a machine of a given speed, whose time is the
    # emulated one: the emulator's clock is held to it. "max" and "auto"
    # adapt the cycles to the host's speed and keep the host's clock.
    hold_clock = cpu.get("cycles", "").startswith("fixed")
    request = {"files": files, "conf": config(cpu, card, machine), "done": "RC.TXT", "timeout_s": RUN_TIMEOUT_S,
               "keys": list(keys), "read": ["RC.TXT"] + list(read), "out": folder, "frame": frame,
               "sound": sound, "hold_clock": hold_clock}
    request_path = os.path.join(folder, "request.json")
    with open(request_path, "w") as f:
        json.dump(request, f)
    # The WebAssembly emulator now and then traps ("unreachable") while it
    # starts, before the DOS session has run a single instruction: nothing
    # of the case has happened, so the session is started once more, and
    # the report says so. A trap once the session runs fails the case.
    start_up_traps = 0
    while True:
        try:
            result = subprocess.run(["node", os.path.join(HERE, "dosbox-x", "run.js"), request_path],
                                    capture_output=True, text=True, timeout=RUN_TIMEOUT_S + 60, check=False)
        except subprocess.TimeoutExpired:
            raise CheckFailure("node run.js (DOSBox-X) gave no report within %d s; see %s"
                               % (RUN_TIMEOUT_S + 60, folder))
        if result.returncode == 0 or "run.js: trapped while starting" not in result.stderr or start_up_traps == 2:
            break
        start_up_traps += 1
        START_UP_TRAPS.append(name)
        print("  (%s: the emulator trapped while starting, before the session ran; started again)" % name)
    if result.returncode != 0:
        raise CheckFailure("DOSBox-X did not run: %s" % result.stderr.strip()[-1500:])
    report = json.loads(result.stdout)
    report["start_up_traps"] = start_up_traps
    with open(os.path.join(folder, "report.json"), "w") as f:
        json.dump(report, f)
    if report["timed_out"]:
        raise CheckFailure("the session did not end within %d s; see %s" % (RUN_TIMEOUT_S, folder))
    # The times and the sound are the samples pushed: a push made up with
    # stale samples, or samples dropped, would put both off the emulated time.
    gaps = report["sound_gaps"]
    if gaps and not hold_clock:
        print("  (%s: %d of DOSBox-X's sound pushes made up with stale samples or with samples dropped, on the "
              "host's clock)" % (name, len(gaps)))
    elif gaps:
        raise CheckFailure("DOSBox-X's sound is not what its mixer mixed: %d pushes made up with stale samples or "
                           "with samples dropped (%d samples in all), the first at %.3f s; see %s"
                           % (len(gaps), sum(abs(g["samples"]) for g in gaps),
                              gaps[0]["at_sample"] / report["sound_rate"], folder))
    if report["clock_releases"]:
        print("  (%s: DOSBox-X's mixer stood still for a while %d times, and its clock followed the host's then)"
              % (name, report["clock_releases"]))
    with open(os.path.join(folder, "RC.TXT")) as f:
        report["exit_code"] = int(f.read().strip())
    return report, folder


def text_rows(folder, report, rows):
    """The pixels of the given text rows of the last frame."""
    width, height = report["frame_size"]
    with open(os.path.join(folder, "frame.rgb"), "rb") as f:
        rgb = f.read()
    row_bytes = 3 * width * (height // 25)
    return b"".join(rgb[r * row_bytes:(r + 1) * row_bytes] for r in rows), (width, height)


def check_old_cpu(case, args, work):
    """The program on the old CPU and an 8086 reference program that writes
    the expected line must leave the same first text row; exit code 1."""
    seen = {}
    files = {"KVILLER.EXE": args.exe, "RUN.BAT": os.path.join(work, "show.bat")}
    with open(files["RUN.BAT"], "w", newline="") as f:
        f.write(batch_file("KVILLER", dump=False))
    reference = os.path.join(work, "REF.COM")
    with open(reference, "wb") as f:
        f.write(reference_program(CPU_LINE))
    ref_files = {"REF.COM": reference, "RUN.BAT": os.path.join(work, "ref.bat")}
    with open(ref_files["RUN.BAT"], "w", newline="") as f:
        f.write(batch_file("REF", dump=False))

    show, show_folder = run(work, "show", files, case.cpu, frame=True)
    ref, ref_folder = run(work, "reference", ref_files, case.cpu, frame=True)
    if ref["exit_code"] != 1:
        raise CheckFailure("the reference program ended with %d, not 1" % ref["exit_code"])
    if show["exit_code"] != 1:
        raise CheckFailure("exit code %d, not 1" % show["exit_code"])
    seen["exit_code"] = show["exit_code"]
    show_row, size = text_rows(show_folder, show, [0])
    ref_row, ref_size = text_rows(ref_folder, ref, [0])
    if len(set(ref_row)) < 2:
        raise CheckFailure("the reference frame's first row is blank: nothing to compare")
    if size != ref_size or show_row != ref_row:
        raise CheckFailure("the first text row differs from the reference's %r (frames %s and %s)"
                           % (CPU_LINE, show_folder, ref_folder))
    seen["line"] = CPU_LINE
    seen["other_rows_alike"] = text_rows(show_folder, show, range(2, 25))[0] == \
        text_rows(ref_folder, ref, range(2, 25))[0]
    if not seen["other_rows_alike"]:
        raise CheckFailure("the program left more on the screen than the line")
    return seen


def loud_after(report, start_s):
    blocks = report["loudness"][int(start_s * 100):]
    return max(blocks) if blocks else 0.0


def check_break(case, args, work):
    files = {"KVILLER.EXE": args.exe, "SCRDUMP.EXE": args.dump, "RUN.BAT": os.path.join(work, "run.bat")}
    with open(files["RUN.BAT"], "w", newline="") as f:
        f.write(batch_file("KVILLER", dump=True))
    report, folder = run(work, "show", files, case.cpu, keys=[case.key],
                         read=["BEFORE.BIN", "AFTER.BIN"])
    times = {k: report[k] for k in ("greeting", "graphics", "picture_done", "text_again")}
    if None in times.values() or not report["keys"]:
        raise CheckFailure("the show's screens or the key were not seen: %s, keys %s"
                           % (times, report["keys"]))
    key = report["keys"][0]["at"]
    seen = {"times_s": times, "key_s": key}
    # Where the key landed, from the emulator's clock: the premise of the case.
    landed = {
        "pause": times["greeting"] < key < times["greeting"] + WELCOME_PAUSE_S - 0.1,
        "upload": times["greeting"] + WELCOME_PAUSE_S + 0.1 < key < times["graphics"],
        "hold": times["picture_done"] < key < times["text_again"],
    }[case.phase]
    if not landed:
        raise CheckFailure("the key came at %.2f s, not during the %s: %s" % (key, case.phase, times))
    exit_code = 255 if case.breaks else 0
    if report["exit_code"] != exit_code:
        raise CheckFailure("exit code %d, not %d; %s" % (report["exit_code"], exit_code, seen))
    seen["exit_code"] = exit_code
    before = screen_checks.ScreenDump(os.path.join(folder, "BEFORE.BIN"))
    after = screen_checks.ScreenDump(os.path.join(folder, "AFTER.BIN"))
    seen["screen"] = screen_checks.check_text_screen(after, [GOODBYE, "^C" if case.breaks else ""], (2, 0))
    seen["vectors"] = screen_checks.check_vectors_restored(before, after)
    # Nothing typed during the show is left for the next program.
    seen["keys_waiting_after"] = after.keys_waiting
    if after.keys_waiting:
        raise CheckFailure("%d keystrokes were left in the keyboard buffer; %s" % (after.keys_waiting, seen))
    # The show ran on to the end: the picture stood for the whole hold and
    # the card was silent once text mode was back.
    hold = times["text_again"] - times["picture_done"]
    seen["hold_s"] = round(hold, 3)
    if abs(hold - PICTURE_HOLD_S) > 0.02 * PICTURE_HOLD_S:
        raise CheckFailure("the picture stood %.2f s, not %.1f s; %s" % (hold, PICTURE_HOLD_S, seen))
    seen["loudest_after_text_mode"] = loud_after(report, times["text_again"])
    if seen["loudest_after_text_mode"] > SILENCE:
        raise CheckFailure("the card was not silent after the show; %s" % seen)
    return seen


def check_tall_screen(case, args, work):
    """KVILLER.EXE without a card, started on the taller screen full of
    text, and a reference program that blanks every row itself and writes
    the no-card line: the two must leave the same frame, and SCRDUMP must
    find the BIOS's row count as the font load set it, before and after."""
    rows = case.rows
    setup = os.path.join(work, "TALL.COM")
    with open(setup, "wb") as f:
        f.write(tall_screen_program(rows))
    reference = os.path.join(work, "REF.COM")
    with open(reference, "wb") as f:
        f.write(tall_reference_program(rows, NO_CARD))
    frames = {}
    for name, program, exe in (("show", "KVILLER", args.exe), ("reference", "REF", reference)):
        files = {program + (".EXE" if program == "KVILLER" else ".COM"): exe, "TALL.COM": setup,
                 "SCRDUMP.EXE": args.dump, "RUN.BAT": os.path.join(work, name + ".bat")}
        with open(files["RUN.BAT"], "w", newline="") as f:
            f.write(batch_file(program, dump=False, before=["TALL", "SCRDUMP BEFORE.BIN"],
                               after=["SCRDUMP AFTER.BIN"]))
        report, folder = run(work, name, files, case.cpu, frame=True, read=["BEFORE.BIN", "AFTER.BIN"], card=False)
        if report["exit_code"] != 0:
            raise CheckFailure("%s: exit code %d, not 0" % (name, report["exit_code"]))
        for dump_name in ("BEFORE.BIN", "AFTER.BIN"):
            dump = screen_checks.ScreenDump(os.path.join(folder, dump_name))
            if dump.mode != 3 or dump.rows != rows:
                raise CheckFailure("%s, %s: mode %d with %d rows, not mode 3 with %d"
                                   % (name, dump_name, dump.mode, dump.rows, rows))
        with open(os.path.join(folder, "frame.rgb"), "rb") as f:
            frames[name] = (tuple(report["frame_size"]), f.read(), folder)
    seen = {"rows": rows, "frame_size": frames["show"][0]}
    # Row 1 holds DOS's prompt after the program, with its blinking cursor:
    # every other row is compared.
    width, height = frames["reference"][0]
    band = 3 * width * (height // rows)
    ref = frames["reference"][1]
    blank = ref[-3:] * (len(ref) // 3 - 2 * band // 3)
    if ref[:band] == blank[:band] or ref[2 * band:] != blank:
        raise CheckFailure("the reference frame is not the line on row 0 over blank rows: nothing to compare")
    show = frames["show"][1]
    if frames["show"][0] != frames["reference"][0]:
        raise CheckFailure("frame sizes %s and %s" % (frames["show"][0], frames["reference"][0]))
    differ = [r for r in range(rows) if r != 1 and show[r * band:(r + 1) * band] != ref[r * band:(r + 1) * band]]
    if differ:
        raise CheckFailure("the screen differs from the reference's in rows %s (frames %s and %s)"
                           % (differ, frames["show"][2], frames["reference"][2]))
    seen["screen"] = "as the reference: %r on row 0, rows 2 to %d blank" % (NO_CARD, rows - 1)
    return seen


def check_ega(case, args, work):
    """No VGA: the mode set to 0x13 does not take, so no graphics frame ever
    comes; the greeting (rows 1 and 2 lit, and the cursor's row 3) stands
    while the speech plays, and the show ends with its goodbye."""
    files = {"KVILLER.EXE": args.exe, "SCRDUMP.EXE": args.dump, "RUN.BAT": os.path.join(work, "run.bat")}
    with open(files["RUN.BAT"], "w", newline="") as f:
        f.write(batch_file("KVILLER", dump=True))
    report, folder = run(work, "show", files, case.cpu, read=["BEFORE.BIN", "AFTER.BIN"], machine=case.machine)
    seen = {"greeting_s": report["greeting"], "graphics": report["graphics"], "exit_code": report["exit_code"]}
    if report["greeting"] is None or report["graphics"] is not None:
        raise CheckFailure("not the greeting without graphics: %s" % seen)
    if report["exit_code"] != 0:
        raise CheckFailure("exit code %d, not 0; %s" % (report["exit_code"], seen))
    loud = [i / 100 for i, v in enumerate(report["loudness"]) if v > SILENCE]
    if not loud:
        raise CheckFailure("no speech; %s" % seen)
    seen["speech_s"] = [loud[0], loud[-1]]
    # The screens from the greeting on: only the greeting's rows until the
    # speech has ended.
    during = [mask for t, mask in report["text_frames"] if report["greeting"] <= t <= loud[-1]]
    seen["rows_lit_during_speech"] = sorted({r for mask in during for r in range(25) if mask >> r & 1})
    if not during or any(mask & ~0b1110 for mask in during):
        raise CheckFailure("the screen changed from the greeting during the speech; %s" % seen)
    after = screen_checks.ScreenDump(os.path.join(folder, "AFTER.BIN"))
    seen["screen"] = screen_checks.check_text_screen(after, [GOODBYE, ""], (2, 0))
    return seen


def check_tick_masked(case, args, work):
    """The show with IRQ 0 masked from before its start to after its end:
    the calibration and both waits time out on the tick and go by the
    timer's counter, so the show runs through with its waits' lengths."""
    files = {"KVILLER.EXE": args.exe, "SCRDUMP.EXE": args.dump, "RUN.BAT": os.path.join(work, "run.bat"),
             "MASKTICK.COM": os.path.join(work, "MASKTICK.COM"),
             "UNMASK.COM": os.path.join(work, "UNMASK.COM")}
    for name, code in (("MASKTICK.COM", MASK_TICK), ("UNMASK.COM", UNMASK_TICK)):
        with open(files[name], "wb") as f:
            f.write(code)
    with open(files["RUN.BAT"], "w", newline="") as f:
        f.write(batch_file("KVILLER", dump=True, before=["MASKTICK"], after=["UNMASK"]))
    report, folder = run(work, "show", files, case.cpu, read=["BEFORE.BIN", "AFTER.BIN"])
    times = {k: report[k] for k in ("greeting", "graphics", "picture_done", "text_again")}
    if None in times.values():
        raise CheckFailure("the show's screens were not all seen: %s" % times)
    seen = {"times_s": times, "exit_code": report["exit_code"]}
    if report["exit_code"] != 0:
        raise CheckFailure("exit code %d, not 0; %s" % (report["exit_code"], seen))
    after = screen_checks.ScreenDump(os.path.join(folder, "AFTER.BIN"))
    seen["screen"] = screen_checks.check_text_screen(after, [GOODBYE, ""], (2, 0))
    # The counted loop at the counter's rate: the waits as long as asked
    # (the pause also holds the upload, so it is at least 4 s).
    pause = times["graphics"] - times["greeting"]
    hold = times["text_again"] - times["picture_done"]
    seen["pause_and_upload_s"] = round(pause, 3)
    seen["hold_s"] = round(hold, 3)
    if pause < WELCOME_PAUSE_S * 0.98 or pause > WELCOME_PAUSE_S + 3.0:
        raise CheckFailure("the greeting stood %.2f s, not %.1f s and the upload; %s" % (pause, WELCOME_PAUSE_S, seen))
    if abs(hold - PICTURE_HOLD_S) > 0.02 * PICTURE_HOLD_S:
        raise CheckFailure("the picture stood %.2f s, not %.1f s; %s" % (hold, PICTURE_HOLD_S, seen))
    return seen


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--exe", required=True, help="KVILLER.EXE")
    parser.add_argument("--dump", required=True, help="SCRDUMP.EXE")
    parser.add_argument("--work", required=True, help="scratch folder; the case gets its own inside")
    args = parser.parse_args()

    if shutil.which("node") is None or not os.path.isdir(os.path.join(HERE, "dosbox-x", "node_modules",
                                                                      "emulators")):
        print("FAIL: node or the emulators package is missing (tools/setup-debian.sh test installs them)")
        return 1
    case = CASES[args.case]
    work = os.path.join(args.work, "dosbox-x-" + args.case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    print("case %s: %s" % (args.case, case.what))
    if case.check == "ega":
        check = check_ega
    elif case.check == "tall":
        check = check_tall_screen
    elif case.check == "tick":
        check = check_tick_masked
    elif case.key:
        check = check_break
    else:
        check = check_old_cpu
    code = run_checks(lambda: check(case, args, work), work)
    print("DOSBox-X sessions started again after a trap while starting: %d %s"
          % (len(START_UP_TRAPS), START_UP_TRAPS))
    return code


if __name__ == "__main__":
    sys.exit(main())
