#!/usr/bin/env python3
"""Runs KVILLER.EXE in DOSBox-X (the WebAssembly build of the npm package
"emulators", under Node, offline; dosbox-x/run.js) for what DOSBox 0.74
cannot do: a CPU older than the 386, and a keyboard Ctrl-Break that
reaches int 0x1B, sent at a chosen moment of the show. Times are the
emulator's own (its sound sample count), not the BIOS tick the program
waits on."""

import argparse
import json
import os
import shutil
import subprocess
import sys
from dataclasses import dataclass, field

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import screen_checks  # noqa: E402
from capture_checks import CheckFailure  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
GOODBYE = " Det var allt för idag. Vi ses snart igen kanske. Hejrå! "
CPU_LINE = " Det här programmet kräver en 386 eller bättre. "
RUN_TIMEOUT_S = 120
PICTURE_HOLD_S = 11.0
WELCOME_PAUSE_S = 4.0
KEY_CTRL, KEY_PAUSE = 341, 284   # the emulator's key codes: left Ctrl, Pause
SILENCE = 0.01                   # of full scale


@dataclass
class Case:
    what: str
    cpu: dict = field(default_factory=dict)
    key: dict = None       # run.js key trigger
    phase: str = ""        # where the key must have landed


SHOW_CPU = {"cputype": "386", "core": "normal", "cycles": "fixed 3000"}
CTRL_BREAK = [KEY_CTRL, KEY_PAUSE]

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
}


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


def batch_file(program, dump):
    lines = ["@echo off"]
    if dump:
        lines.append("SCRDUMP BEFORE.BIN")
    else:
        lines.append("cls")
    lines += [program, "set RC=0"]
    lines += ["if errorlevel %d set RC=%d" % (n, n) for n in range(1, 256)]
    if dump:
        lines.append("SCRDUMP AFTER.BIN")
    lines.append("echo %RC%> RC.TXT")
    return "\r\n".join(lines) + "\r\n"


def config(cpu, card=True):
    text = ["[cpu]"] + ["%s=%s" % item for item in cpu.items()]
    text += ["[gus]", "gus=%s" % ("true" if card else "false"), "gusbase=240", "gusirq=5", "gusdma=3",
             "[sblaster]", "sbtype=none",
             "[autoexec]", "mount c .", "c:", "call RUN.BAT"]
    return "\n".join(text) + "\n"


def run(work, name, files, cpu, keys=(), frame=False, read=(), card=True, sound=False):
    """One DOSBox-X session; returns run.js's report and the folder with the
    files read back (and with sound, its sound as sound.f32)."""
    folder = os.path.join(work, name)
    os.makedirs(folder)
    request = {"files": files, "conf": config(cpu, card), "done": "RC.TXT", "timeout_s": RUN_TIMEOUT_S,
               "keys": list(keys), "read": ["RC.TXT"] + list(read), "out": folder, "frame": frame,
               "sound": sound}
    request_path = os.path.join(folder, "request.json")
    with open(request_path, "w") as f:
        json.dump(request, f)
    for attempt in (1, 2, 3):
        result = subprocess.run(["node", os.path.join(HERE, "dosbox-x", "run.js"), request_path],
                                capture_output=True, text=True, timeout=RUN_TIMEOUT_S + 60, check=False)
        # The WebAssembly emulator now and then traps ("unreachable") on its
        # own; such a session is run once more, and said so.
        if result.returncode == 0 or "RuntimeError" not in result.stderr or attempt == 3:
            break
        print("  (%s: the emulator trapped; run again)" % name)
        shutil.rmtree(folder)
        os.makedirs(folder)
        with open(request_path, "w") as f:
            json.dump(request, f)
    if result.returncode != 0:
        raise CheckFailure("DOSBox-X did not run: %s" % result.stderr.strip()[-1500:])
    report = json.loads(result.stdout)
    with open(os.path.join(folder, "report.json"), "w") as f:
        json.dump(report, f)
    if report["timed_out"]:
        raise CheckFailure("the session did not end within %d s; see %s" % (RUN_TIMEOUT_S, folder))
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
    if report["exit_code"] != 255:
        raise CheckFailure("exit code %d, not 255; %s" % (report["exit_code"], seen))
    seen["exit_code"] = 255
    before = screen_checks.ScreenDump(os.path.join(folder, "BEFORE.BIN"))
    after = screen_checks.ScreenDump(os.path.join(folder, "AFTER.BIN"))
    seen["screen"] = screen_checks.check_text_screen(after, [GOODBYE, "^C"], (2, 0))
    seen["vectors"] = screen_checks.check_vectors_restored(before, after)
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
    try:
        seen = check_break(case, args, work) if case.key else check_old_cpu(case, args, work)
    except CheckFailure as failure:
        print("FAIL: %s" % failure)
        print("(files of the run: %s)" % work)
        return 1
    for key, value in seen.items():
        print("  %s: %s" % (key, value))
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
