"""One run of a DOS program in DOSBox 0.74, as the DOS tests make it: a C:
drive in a folder of its own, a batch file RUN.BAT that keeps the
program's exit code in RC.TXT, DOSBox without a window (or under a
wrapper that starts an X server first), its sound captured through SDL's
disk driver.
SDL_DISKAUDIODELAY=23 is one 1,024-frame buffer at 44,100 Hz, so the
capture keeps pace with the emulation."""

import os
import shutil
import subprocess
import time

from check_main import CheckFailure

RUN_TIMEOUT_S = 150
SAVE_EXIT_CODE = "echo %RC%> RC.TXT"


def run_keeping_exit_code(program):
    """Batch lines that run program and leave its exit code in %RC%."""
    return [program, "set RC=0"] + ["if errorlevel %d set RC=%d" % (n, n) for n in range(1, 256)]


def make_drive(work, files, batch_lines):
    """work/c holding files (name on the drive: path) and RUN.BAT made of
    batch_lines; returns the drive's folder."""
    drive = os.path.join(work, "c")
    os.makedirs(drive)
    for name, path in files.items():
        shutil.copy(path, os.path.join(drive, name))
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as f:
        f.write("\r\n".join(batch_lines) + "\r\n")
    return drive


def run_dosbox(work, drive, base_conf, settings=None, wrap=None):
    """DOSBox with base_conf, then settings (section: {key: value}) and an
    autoexec that calls RUN.BAT and exits. The sound goes to work/sound.raw,
    the log to work/dosbox.log. wrap(command) gives the command to run it
    under; without one SDL opens no window. Returns the seconds it took."""
    text = []
    for section, values in (settings or {}).items():
        text.append("[%s]" % section)
        text += ["%s=%s" % item for item in values.items()]
    text += ["[autoexec]", 'mount c "%s"' % drive, "c:", "call RUN.BAT", "exit"]
    config = os.path.join(work, "case.conf")
    with open(config, "w") as f:
        f.write("\n".join(text) + "\n")
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, SDL_AUDIODRIVER="disk", SDL_DISKAUDIODELAY="23",
               SDL_DISKAUDIOFILE=os.path.join(work, "sound.raw"))
    command = ["dosbox", "-conf", base_conf, "-conf", config]
    if wrap is None:
        env["SDL_VIDEODRIVER"] = "dummy"
    else:
        command = wrap(command)
    started = time.monotonic()
    # timeout ends DOSBox at the limit (SIGKILL 10 s later if it stays);
    # Python's own limit is for timeout itself.
    with open(os.path.join(work, "dosbox.log"), "w") as log:
        try:
            result = subprocess.run(["timeout", "-k", "10", str(RUN_TIMEOUT_S)] + command, env=env, stdout=log,
                                    stderr=subprocess.STDOUT, check=False, timeout=RUN_TIMEOUT_S + 30)
        except subprocess.TimeoutExpired:
            raise CheckFailure("DOSBox did not end within %d s, nor when it was stopped; see %s/dosbox.log"
                               % (RUN_TIMEOUT_S + 30, work))
    elapsed = time.monotonic() - started
    if result.returncode in (124, 137):
        raise CheckFailure("DOSBox did not finish the run within %d s (stopped); see %s/dosbox.log"
                           % (RUN_TIMEOUT_S, work))
    if result.returncode != 0:
        raise CheckFailure("DOSBox ended with %d after %.1f s; see %s/dosbox.log"
                           % (result.returncode, elapsed, work))
    return elapsed


def read_exit_code(drive, program):
    """The exit code RUN.BAT kept in RC.TXT."""
    path = os.path.join(drive, "RC.TXT")
    if not os.path.exists(path):
        raise CheckFailure("the batch file did not get past %s: no RC.TXT" % program)
    with open(path) as f:
        return int(f.read().strip())
