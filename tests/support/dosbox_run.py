"""One run of a DOS program in DOSBox 0.74, as the DOS tests make it: a C:
drive in a folder of its own, a batch file RUN.BAT that keeps the
program's exit code in RC.TXT, and DOSBox's sound taken by its own wave
capture, which writes what its mixer makes each emulated millisecond: a
capture in the emulated time, whatever the host's load.

DOSBox runs without a sound device (nosound): with one, its mixer is paced
by the device's wall clock, and makes a few more or fewer samples each
emulated millisecond to keep the device's buffer filled (SDL's disk
writer, which the tests used before, sleeps 23 ms a buffer, and on a busy
machine every late wake-up added to the next: with stress-ng --cpu 15
beside, its captures ran 0.5% to 0.9% slow against the PC's timer and
segments came up to 110 ms short). The capture is started by DOSBox's
own key for it (Ctrl-F6), so DOSBox gets a window on an Xvfb server of
the run's own, and the session waits at a PAUSE until the capture has
begun."""

import os
import shutil
import subprocess
import threading
import time
import wave

from check_main import CheckFailure

RUN_TIMEOUT_S = 150
SAVE_EXIT_CODE = "echo %RC%> RC.TXT"
WINDOW_WAIT_S = 30       # for DOSBox's window, and for its capture to begin
TOOL_TIMEOUT_S = 10      # one xdotool or import call
CAPTURE_BEGIN_S = 3      # from Ctrl-F6 to the wave file, once DOSBox took the key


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


def x_display():
    """A private Xvfb server (its display as Xvfb chose it, -displayfd, so no
    other server starting at the same moment can take it): (process,
    DISPLAY)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-br",
                               "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    line = {}
    with os.fdopen(read_end, "rb") as pipe:
        reader = threading.Thread(target=lambda: line.setdefault("text", pipe.readline()), daemon=True)
        reader.start()
        reader.join(WINDOW_WAIT_S)
    number = line.get("text", b"").strip()
    if not number:
        stop(server)
        raise CheckFailure("Xvfb named no display within %d s" % WINDOW_WAIT_S)
    return server, ":" + number.decode()


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=10)


def tool(command, env):
    """An X tool's output, or None when it fails or does not answer."""
    try:
        run = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                             timeout=TOOL_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        return None
    return run.stdout if run.returncode == 0 else None


def wait_for(ready, dosbox, what, work):
    until = time.monotonic() + WINDOW_WAIT_S
    while True:
        value = ready()
        if value:
            return value
        if dosbox.poll() is not None:
            raise CheckFailure("DOSBox ended (%d) before %s; see %s/dosbox.log" % (dosbox.returncode, what, work))
        if time.monotonic() > until:
            raise CheckFailure("waited %d s for %s; see %s/dosbox.log" % (WINDOW_WAIT_S, what, work))
        time.sleep(0.1)


def start_capture(dosbox, env, captures, work):
    """Ctrl-F6 into DOSBox's window, then, once the wave file is there, a
    key for the PAUSE the session waits at. DOSBox takes keys only once it
    runs (its window's title then names its cycles), and a key before that
    is lost: a press that begins no capture within CAPTURE_BEGIN_S is made
    again (a second one received would end the capture, and the run fails
    on finding two files)."""
    def title_says_running():
        for window in (tool(["xdotool", "search", "--class", "dosbox"], env) or "").split():
            if "Cpu speed" in (tool(["xdotool", "getwindowname", window], env) or ""):
                return window
        return None

    window = wait_for(title_says_running, dosbox, "DOSBox's window", work)
    tool(["xdotool", "windowfocus", window], env)
    until = time.monotonic() + WINDOW_WAIT_S
    presses = 0
    while not os.listdir(captures):
        if time.monotonic() > until:
            raise CheckFailure("DOSBox began no wave capture within %d s of Ctrl-F6; see %s/dosbox.log"
                               % (WINDOW_WAIT_S, work))
        tool(["xdotool", "key", "--window", window, "ctrl+F6"], env)
        presses += 1
        begun = time.monotonic() + CAPTURE_BEGIN_S
        while not os.listdir(captures) and time.monotonic() < begun and dosbox.poll() is None:
            time.sleep(0.05)
        if dosbox.poll() is not None:
            raise CheckFailure("DOSBox ended (%d) before its capture began; see %s/dosbox.log"
                               % (dosbox.returncode, work))
    if presses > 1:
        print("  (DOSBox took the %d%s Ctrl-F6; those before came before it took keys)"
              % (presses, {2: "nd", 3: "rd"}.get(presses, "th")))
    tool(["xdotool", "key", "--window", window, "space"], env)


def take_screenshots(dosbox, env, work):
    """A screenshot of the root window each second until DOSBox ends (one the
    X server does not answer is given up)."""
    n = 0
    while dosbox.poll() is None:
        time.sleep(1)
        n += 1
        tool(["import", "-window", "root", "-depth", "8", os.path.join(work, "shot-%03d.ppm" % n)], env)


def keep_capture(captures, raw):
    """The wave capture's frames as raw 16-bit stereo, as the checks read it."""
    names = sorted(os.listdir(captures))
    if len(names) != 1:
        raise CheckFailure("DOSBox left %s in %s, not one wave file" % (names, captures))
    with wave.open(os.path.join(captures, names[0]), "rb") as w:
        if (w.getframerate(), w.getnchannels(), w.getsampwidth()) != (44100, 2, 2):
            raise CheckFailure("DOSBox's capture is not 44,100 Hz 16-bit stereo")
        frames = w.readframes(w.getnframes())
    with open(raw, "wb") as f:
        f.write(frames)


def run_dosbox(work, drive, base_conf, settings=None, sound=True, screenshots=False):
    """DOSBox with base_conf, then settings (section: {key: value}) and an
    autoexec that calls RUN.BAT and exits; no sound device. With sound, its
    wave capture goes to work/sound.raw (raw 16-bit stereo at 44,100 Hz);
    with screenshots, the screen each second to work/shot-NNN.ppm. The log
    goes to work/dosbox.log. Returns the seconds it took."""
    settings = {section: dict(values) for section, values in (settings or {}).items()}
    captures = os.path.join(work, "captures")
    os.makedirs(captures)
    settings.setdefault("mixer", {})["nosound"] = "true"
    settings.setdefault("dosbox", {})["captures"] = captures
    text = []
    for section, values in settings.items():
        text.append("[%s]" % section)
        text += ["%s=%s" % item for item in values.items()]
    text += ["[autoexec]", 'mount c "%s"' % drive, "c:"] + (["pause >nul"] if sound else []) \
        + ["call RUN.BAT", "exit"]
    config = os.path.join(work, "case.conf")
    with open(config, "w") as f:
        f.write("\n".join(text) + "\n")
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home)
    xvfb = None
    if sound or screenshots:
        xvfb, env["DISPLAY"] = x_display()
    else:
        env["SDL_VIDEODRIVER"] = "dummy"
    started = time.monotonic()
    # timeout ends DOSBox at the limit (SIGKILL 10 s later if it stays);
    # Python's own limit is for timeout itself.
    try:
        with open(os.path.join(work, "dosbox.log"), "w") as log:
            dosbox = subprocess.Popen(["timeout", "-k", "10", str(RUN_TIMEOUT_S), "dosbox", "-conf", base_conf,
                                       "-conf", config], env=env, stdout=log, stderr=subprocess.STDOUT)
            try:
                if sound:
                    start_capture(dosbox, env, captures, work)
                if screenshots:
                    take_screenshots(dosbox, env, work)
                dosbox.wait(timeout=RUN_TIMEOUT_S + 30)
            except subprocess.TimeoutExpired:
                raise CheckFailure("DOSBox did not end within %d s, nor when it was stopped; see %s/dosbox.log"
                                   % (RUN_TIMEOUT_S + 30, work))
            finally:
                stop(dosbox)
    finally:
        if xvfb is not None:
            stop(xvfb)
    elapsed = time.monotonic() - started
    if dosbox.returncode in (124, 137):
        raise CheckFailure("DOSBox did not finish the run within %d s (stopped); see %s/dosbox.log"
                           % (RUN_TIMEOUT_S, work))
    if dosbox.returncode != 0:
        raise CheckFailure("DOSBox ended with %d after %.1f s; see %s/dosbox.log"
                           % (dosbox.returncode, elapsed, work))
    if sound:
        keep_capture(captures, os.path.join(work, "sound.raw"))
    return elapsed


def read_exit_code(drive, program):
    """The exit code RUN.BAT kept in RC.TXT."""
    path = os.path.join(drive, "RC.TXT")
    if not os.path.exists(path):
        raise CheckFailure("the batch file did not get past %s: no RC.TXT" % program)
    with open(path) as f:
        return int(f.read().strip())
