#!/usr/bin/env python3
"""The web page's figures that only an idle machine gives, against their
goals: frames that came too late to be played (0 in Chromium and Firefox),
the tab's renderer CPU while the speech plays (under half a core), a whole
run's wall time from Start to the exit code (15 to 16.5 s) and, where the
page finds no sound, the greeting's time after Start (1.9 to 3.5 s). Each
round runs the page's test cases (tests/web/run_page_case.py) once per
engine and reads the figures off their PASS lines; a case that fails is
reported as failed, not measured. Prints each figure's median and worst
over the rounds and whether the worst meets its goal; ends with 1 when a
goal is missed.

Usage: bench/web/page_figures.py [--rounds N] [--engines chromium,firefox]
       [--cases show,no-sound] [--build build/default]"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
CASE_SCRIPT = os.path.join(ROOT, "tests", "web", "run_page_case.py")
# (figure, the case report's key, whether a value meets the goal, the goal)
GOALS = [
    ("late frames", "late_frames", lambda v: v == 0, "0"),
    ("renderer CPU (cores)", "renderer_cpu", lambda v: v < 0.5, "< 0.5"),
    ("Start to exit code (ms)", "run_ms", lambda v: 15000 <= v <= 16500, "15000 to 16500"),
    ("Start to the silent greeting (ms)", "silent_greeting_ms", lambda v: 1900 <= v <= 3500, "1900 to 3500"),
    ("Start ready (ms after navigation)", "ready_ms", None, ""),
]
# WebKitGTK on PulseAudio stops the page's thread and its audio clock
# together now and then, far longer than the page's latency: its late
# frames are shown, not held to the goal.
LATE_FRAMES_HELD = ("chromium", "firefox")


def run_case(args, engine, case, work):
    command = [sys.executable, CASE_SCRIPT, "--engine", engine, "--case", case,
               "--site", os.path.join(args.build, "..", "web", "site"),
               "--frames-tool", os.path.join(args.build, "tests", "web", "web_expected_frames"), "--work", work]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    for line in run.stdout.splitlines():
        if line.startswith("PASS %s: " % case):
            report = json.loads(line.split(": ", 1)[1])
            if report.get("silent") is not None:
                report["silent_greeting_ms"] = report["seen_ms"]["greeting"]
            return report
    return {"failed": run.stdout.strip().splitlines()[-1:] or ["no output"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--engines", default="chromium,firefox")
    parser.add_argument("--cases", default="show,no-sound")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    args = parser.parse_args()
    figures = {}
    missed = False
    with tempfile.TemporaryDirectory(prefix="kv-page-bench-") as work:
        for _ in range(args.rounds):
            for engine in args.engines.split(","):
                for case in args.cases.split(","):
                    if case == "no-sound" and engine == "chromium":
                        continue  # Chromium has no case without a sound server
                    report = run_case(args, engine, case, work)
                    if "failed" in report:
                        print("%s %s failed: %s" % (engine, case, report["failed"][0]))
                        missed = True
                        continue
                    for _, key, _, _ in GOALS:
                        if report.get(key) is not None:
                            figures.setdefault((engine, case, key), []).append(report[key])
    print("%-9s %-9s %-34s %9s %9s %9s  %s" % ("engine", "case", "figure", "median", "least", "most", "goal"))
    for (engine, case, key), values in sorted(figures.items()):
        name, _, meets, goal = next(g for g in GOALS if g[1] == key)
        held = meets is not None and (key != "late_frames" or engine in LATE_FRAMES_HELD)
        met = sum(1 for v in values if meets(v)) if meets is not None else 0
        verdict = ("met in %d of %d rounds" % (met, len(values))) if held else "(shown)"
        missed |= held and met < len(values)
        print("%-9s %-9s %-34s %9s %9s %9s  %s %s" % (engine, case, name, round(statistics.median(values), 3),
                                                    min(values), max(values), goal, verdict))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
