#!/usr/bin/env python3
"""Runs KVILLER.EXE in DOSBox 0.74 (on an Xvfb server of its own, its sound
taken by its own wave capture in the emulated time)
in one of the cases below and checks what it did: exit code, the final
text screen and cursor, the vectors it took over, the sound, and for one
case screenshots of the picture. Fails loudly with what was seen."""

import argparse
import os
import shutil
import sys
import zipfile
from dataclasses import dataclass, field

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import capture_checks  # noqa: E402  (shared with the host's WAV check)
import dosbox_run  # noqa: E402
import screen_checks  # noqa: E402
from check_main import CheckFailure, run_checks  # noqa: E402

GOODBYE = " Det var allt för idag. Vi ses snart igen kanske. Hejrå! "
NO_CARD = " Du lär ju ska ha ett GUS om du ska köra de hära.. "


@dataclass
class Case:
    what: str
    settings: dict = field(default_factory=dict)   # section -> {key: value}, over dosbox-gus.conf
    before_show: list = field(default_factory=list)  # batch lines run before KVILLER
    card: bool = True
    screenshots: bool = False


CASES = {
    "with-card": Case("the card at 0x240 as ULTRASND says"),
    "ultrasnd-220": Case("ULTRASND names 0x220, the card is at 0x240: found by the scan",
                         before_show=["SET ULTRASND=220"]),
    "no-card": Case("no card: the message, cursor on line 1, exit code 0",
                    settings={"gus": {"gus": "false"}}, card=False),
    "cpu-386": Case("a 386 on the normal core: no newer instruction in the program",
                    settings={"cpu": {"cputype": "386", "core": "normal"}}),
    "picture": Case("screenshots under Xvfb: the picture at column 76, line 24 on white",
                    screenshots=True),
}


def batch_lines(case):
    lines = ["@echo off", "SCRDUMP BEFORE.BIN"] + case.before_show + dosbox_run.run_keeping_exit_code("KVILLER")
    return lines + ["SCRDUMP AFTER.BIN", dosbox_run.SAVE_EXIT_CODE]


def run_emulator(case, args, work):
    files = {"SCRDUMP.EXE": args.dump}
    if not args.archive:
        files["KVILLER.EXE"] = args.exe
    drive = dosbox_run.make_drive(work, files, batch_lines(case))
    if args.archive:
        # The release as a user unpacks it: every file of the archive on the drive.
        with zipfile.ZipFile(args.archive) as archive:
            archive.extractall(drive)
    # The picture: a screenshot of DOSBox's window each second.
    elapsed = dosbox_run.run_dosbox(work, drive, args.base_conf, case.settings, screenshots=case.screenshots)
    return drive, elapsed


def check_case(name, case, args, work):
    seen = {}
    drive, seen["run_s"] = run_emulator(case, args, work)
    seen["run_s"] = round(seen["run_s"], 1)
    code = dosbox_run.read_exit_code(drive, "the show")
    if code != 0:
        raise CheckFailure("exit code %d, not 0" % code)
    seen["exit_code"] = code
    before = screen_checks.ScreenDump(os.path.join(drive, "BEFORE.BIN"))
    after = screen_checks.ScreenDump(os.path.join(drive, "AFTER.BIN"))
    if case.card:
        seen["screen"] = screen_checks.check_text_screen(after, [GOODBYE, ""], (2, 0))
    else:
        seen["screen"] = screen_checks.check_text_screen(after, [NO_CARD], (1, 0))
    seen["vectors"] = screen_checks.check_vectors_restored(before, after)
    sound = os.path.join(work, "sound.raw")
    if case.card:
        seen["sound"] = capture_checks.check_speech(sound, os.path.join(args.assets, "speech.u8"))
    else:
        seen["sound"] = capture_checks.check_silent(sound)
    if case.screenshots:
        shots = sorted(os.path.join(work, f) for f in os.listdir(work) if f.startswith("shot-"))
        seen["picture"] = screen_checks.check_picture(shots, os.path.join(args.assets, "picture.rix"))
    return seen


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--exe", help="KVILLER.EXE")
    source.add_argument("--archive", help="the DOS release archive, unpacked onto the drive")
    parser.add_argument("--dump", required=True, help="SCRDUMP.EXE")
    parser.add_argument("--assets", required=True, help="the assets/ folder")
    parser.add_argument("--work", required=True, help="scratch folder; the case gets its own inside")
    parser.add_argument("--base-conf", default=os.path.join(here, "dosbox-gus.conf"))
    args = parser.parse_args()

    case = CASES[args.case]
    for tool in ["dosbox", "timeout", "Xvfb", "xdotool"] + (["import"] if case.screenshots else []):
        if shutil.which(tool) is None:
            print("FAIL: %s is not installed (tools/setup-debian.sh test installs it)" % tool)
            return 1
    for path in (args.archive or args.exe, args.dump):
        if not os.path.exists(path):
            print("FAIL: %s is missing: build the project first" % path)
            return 1
    work = os.path.join(args.work, args.case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    print("case %s: %s" % (args.case, case.what))
    return run_checks(lambda: check_case(args.case, case, args, work), work)


if __name__ == "__main__":
    sys.exit(main())
