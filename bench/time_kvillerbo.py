#!/usr/bin/env python3
# Times kvillerbo --fast alone and with all four outputs (--trace, --wav,
# --png, --screen), in turn, and prints the medians and their ratio; then
# the start-up alone (--version: the libraries loaded, nothing run) and the
# number of shared libraries a --fast --audio none run loads.
# Usage: bench/time_kvillerbo.py PROGRAM [ROUNDS]
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def run(program, args, outputs):
    for path in outputs:
        if os.path.exists(path):
            os.remove(path)
    begin = time.perf_counter()
    child = subprocess.Popen([program] + args, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"{program} {' '.join(args)} failed")
    return time.perf_counter() - begin, usage.ru_utime + usage.ru_stime


def libraries_loaded(program):
    # The dynamic loader names each shared object it opens ("file=libz.so.1 [0];  needed by ...").
    report = subprocess.run([program, "--fast", "--audio", "none"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, env={**os.environ, "LD_DEBUG": "files"}).stderr
    return len(set(re.findall(r"file=(\S+) \[0\];  (?:needed|dynamically loaded)", report)))


def main():
    program = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    with tempfile.TemporaryDirectory() as folder:
        outputs = [os.path.join(folder, name) for name in ("trace.txt", "show.wav", "picture.png", "screen.txt")]
        every_output = ["--trace", outputs[0], "--wav", outputs[1], "--png", outputs[2], "--screen", outputs[3]]
        plain, full, start = [], [], []
        for _ in range(rounds):
            plain.append(run(program, ["--fast"], outputs))
            full.append(run(program, ["--fast"] + every_output, outputs))
            start.append(run(program, ["--version"], outputs))
    for index, what in ((0, "wall"), (1, "cpu")):
        alone = statistics.median(t[index] for t in plain)
        all_four = statistics.median(t[index] for t in full)
        print(f"{what}: --fast {alone * 1000:.1f} ms; with all four outputs {all_four * 1000:.1f} ms; "
              f"ratio {all_four / alone:.2f}; start-up (--version) "
              f"{statistics.median(t[index] for t in start) * 1000:.1f} ms")
    print(f"shared libraries loaded by --fast --audio none: {libraries_loaded(program)}")


if __name__ == "__main__":
    main()
