#!/usr/bin/env python3
"""Runs KVTRACE.EXE (KVILLER.EXE logging every port access and event to
KVTRACE.TXT) in DOSBox 0.74 in one of the cases below, runs the host's
front end with --fast --trace on the same machine (port, ULTRASND, card),
and compares the two traces line by line: the same lines in the same
order, every write and every value read identical (DOSBox's card and the
host's answer alike in every read the show makes), a line's text compared
after converting DOS's code page 437 bytes as the host does."""

import argparse
import os
import shutil
import subprocess
import sys
from dataclasses import dataclass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import dosbox_run  # noqa: E402
from check_main import CheckFailure  # noqa: E402

RUN_TIMEOUT_S = dosbox_run.RUN_TIMEOUT_S
HOST_CARD_KB = "1024"   # DOSBox 0.74's card has 1 MiB and no setting for it


@dataclass
class Case:
    what: str
    card_port: int         # 0: no card
    ultrasnd: str          # "" : not in the environment


CASES = {
    "ultrasnd-240": Case("ULTRASND=240,3,3,5,5, the card at 0x240: found at the first probe",
                         0x240, "240,3,3,5,5"),
    "ultrasnd-absent": Case("no ULTRASND: 0x220 probed, then the scan from 0x210 finds 0x240",
                            0x240, ""),
    "ultrasnd-220": Case("ULTRASND=220, the card at 0x240: the probe at 0x220 fails, the scan finds it",
                         0x240, "220"),
    "no-card": Case("no card: every probe fails, the message, exit 0", 0, "240,3,3,5,5"),
    "card-260": Case("no ULTRASND, the card at 0x260: the last port of the scan", 0x260, ""),
}


def batch_lines(case):
    return (["@echo off", "SET ULTRASND=%s" % case.ultrasnd] + dosbox_run.run_keeping_exit_code("KVTRACE")
            + [dosbox_run.SAVE_EXIT_CODE])


def run_dosbox(case, args, work):
    drive = dosbox_run.make_drive(work, {"KVTRACE.EXE": args.exe}, batch_lines(case))
    card = {"gus": "true", "gusbase": "%x" % case.card_port} if case.card_port else {"gus": "false"}
    dosbox_run.run_dosbox(work, drive, args.base_conf, {"gus": card}, sound=False)
    trace = os.path.join(drive, "KVTRACE.TXT")
    if not os.path.exists(trace):
        raise CheckFailure("KVTRACE.EXE wrote no KVTRACE.TXT")
    code = dosbox_run.read_exit_code(drive, "KVTRACE")
    with open(trace, "rb") as f:
        return f.read(), code


def run_host(case, args, work):
    trace = os.path.join(work, "host.trace")
    env = {k: v for k, v in os.environ.items() if k != "ULTRASND"}
    if case.ultrasnd:
        env["ULTRASND"] = case.ultrasnd
    command = [args.host, "--fast", "--audio", "none", "--trace", trace]
    if case.card_port:
        command += ["--card", HOST_CARD_KB, "--port", "0x%x" % case.card_port]
    else:
        command += ["--card", "none"]
    try:
        result = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                check=False, timeout=RUN_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        raise CheckFailure("the host front end did not end its --fast run within %d s" % RUN_TIMEOUT_S)
    if result.returncode != 0:
        raise CheckFailure("the host front end ended with %d: %s"
                           % (result.returncode, result.stderr.decode(errors="replace")))
    with open(trace, "rb") as f:
        return f.read(), result.returncode


def dos_lines(data):
    """The DOS trace's lines, a line's text converted from code page 437
    as the host converts it."""
    lines = []
    for raw in data.split(b"\n"):
        if raw.startswith(b"# line "):
            lines.append("# line " + raw[7:].decode("cp437"))
        else:
            lines.append(raw.decode("ascii"))
    return lines


def compare(dos, host):
    """Fails at the first line that differs, showing both sides."""
    for number, (d, h) in enumerate(zip(dos, host), start=1):
        if d != h:
            raise CheckFailure("line %d: DOS %r, host %r (lines %d to %d: DOS %r, host %r)"
                               % (number, d, h, number, number + 2, dos[number - 1:number + 2],
                                  host[number - 1:number + 2]))
    if len(dos) != len(host):
        raise CheckFailure("%d lines from DOS, %d from the host, alike up to the shorter's end"
                           % (len(dos), len(host)))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--exe", required=True, help="KVTRACE.EXE")
    parser.add_argument("--host", required=True, help="the host front end (kvillerbo)")
    parser.add_argument("--work", required=True, help="scratch folder; the case gets its own inside")
    parser.add_argument("--base-conf", default=os.path.join(here, "dosbox-gus.conf"))
    args = parser.parse_args()

    case = CASES[args.case]
    for tool in ("dosbox", "timeout"):
        if shutil.which(tool) is None:
            print("FAIL: %s is not installed (tools/setup-debian.sh test installs it)" % tool)
            return 1
    work = os.path.join(args.work, "trace-" + args.case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    print("case %s: %s" % (args.case, case.what))
    try:
        dos_data, dos_code = run_dosbox(case, args, work)
        host_data, host_code = run_host(case, args, work)
        if dos_code != host_code:
            raise CheckFailure("exit code %d on DOS, %d on the host" % (dos_code, host_code))
        dos, host = dos_lines(dos_data), host_data.decode("utf-8").split("\n")
        compare(dos, host)
    except CheckFailure as failure:
        print("FAIL: %s" % failure)
        print("(files of the run: %s)" % work)
        return 1
    print("  %d lines alike, exit code %d" % (len(dos) - 1, dos_code))
    print("  reads: %d, all alike" % sum(1 for line in dos if line.startswith("in")))
    # Alike, the two 20 MB traces tell nothing more.
    os.remove(os.path.join(work, "host.trace"))
    os.remove(os.path.join(work, "c", "KVTRACE.TXT"))
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
