#!/usr/bin/env python3
"""Runs the web page (the site/ folder of a web build: build/default/web/site
as the default build makes it, build/web/site by the web preset) in one
browser engine for one case (Debian's Chromium, headless; Firefox ESR,
headless; WebKitGTK's MiniBrowser on a private Xvfb server), served from
the build folder on 127.0.0.1, and checks what the page showed and played. The screens
expected are the renderer's, made by web_expected_frames at the canvas's
size; the canvas must match them pixel for pixel. The sound is tapped
between the page's output node and the audio destination
(driver/drive_page.js) and checked as the DOS capture is (capture_checks).
Firefox and WebKit play into a PulseAudio null sink of the test's own,
started for the case and stopped after it (or, for a case without a sound
device, no server at all). Other cases hold the page's layout on a phone
and in a small window, its Stop button, what a screen reader gets (with
axe-core), its refusal of a bad query and its line when opened as a file
(the phone's cases in Chromium only, which emulates a phone). Prints one
line of figures (times after Start in ms; renderer_cpu: the share of one
core the tab's renderer process used from the picture to the exit code,
while the speech plays)."""

import argparse
import contextlib
import functools
import glob
import gzip
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import capture_checks  # noqa: E402
from check_main import CheckFailure  # noqa: E402

# Room for a 960x720 canvas and, around it, the heading, the captions' line,
# the bar, the line saying the show is silent and the footer.
VIEWPORT = {"width": 976, "height": 920, "scale": 1}
# Half the CSS pixels at two device pixels each: the same canvas (the bar
# wraps to more lines there).
HIDPI_VIEWPORT = {"width": 496, "height": 600, "scale": 2}
CANVAS = [960, 720]          # the page's canvas in either viewport
# A phone, held upright: its layout viewport 375 CSS pixels wide, three
# device pixels each, touch. The canvas: (375 - 16) CSS pixels rounded down
# to a multiple of 4, times 3.
PHONE_VIEWPORT = {"width": 375, "height": 667, "scale": 3, "mobile": True, "touch": True}
PHONE_CANVAS = [1068, 801]
# The same phone on its side: the height is what limits the canvas.
PHONE_LANDSCAPE = dict(PHONE_VIEWPORT, width=667, height=375)
# A small window: a canvas of fewer pixels than the text screen's 720x400.
SMALL_VIEWPORT = {"width": 300, "height": 400, "scale": 1}
SMALL_CANVAS = [284, 213]
NO_WASM_LINE = "This page needs WebAssembly and Web Audio, which this browser does not offer."
PORT_TAKES = "port takes 0x210 to 0x260 in steps of 0x10 (0x210, 0x220, …, 0x260)."
CARD_TAKES = "card takes none, 256, 512, 768 or 1024."
ULTRASND_TAKES = "ultrasnd takes 1 to 127 printable ASCII characters, e.g. 240,3,3,5,5."
NAMES = "it takes card, port and ultrasnd."
BAD_MACHINE_LINE = "Refused: port=0x270; " + PORT_TAKES
READY_LINE = "Press Start: the show has sound."
PENDING_LINE = "Ctrl-Break: the show stops after its next line. Stop again ends it now."
FILE_LINE = "This page must be served, not opened as a file: ./run --web serves it on http://127.0.0.1:8000/."
# Queries and the one line each gets: refused whole unless every value is
# valid, a parameter given twice or one the page does not take refused too.
QUERIES = [
    ("?card=512abc", "Refused: card=512abc; " + CARD_TAKES),
    ("?card=1024.9", "Refused: card=1024.9; " + CARD_TAKES),
    ("?card=", "Refused: card=; " + CARD_TAKES),
    ("?card=%20512", "Refused: card= 512; " + CARD_TAKES),
    ("?port=240", "Refused: port=240; " + PORT_TAKES),
    ("?port=0x240garbage", "Refused: port=0x240garbage; " + PORT_TAKES),
    ("?port=0x245", "Refused: port=0x245; " + PORT_TAKES),
    ("?port=0x200", "Refused: port=0x200; " + PORT_TAKES),
    ("?card=512&card=256", "Refused: card is given twice; give it once: none, 256, 512, 768 or 1024."),
    ("?port=0x240&card=512&port=0x240", "Refused: port is given twice; give it once: "
     "0x210 to 0x260 in steps of 0x10 (0x210, 0x220, …, 0x260)."),
    ("?CARD=512", "Refused: \"CARD\" is not a parameter of this page; " + NAMES),
    ("?card=512&foo=bar", "Refused: \"foo\" is not a parameter of this page; " + NAMES),
    ("?ultrasnd=", "Refused: ultrasnd=; " + ULTRASND_TAKES),
    # Controls, bidirectional controls and lone surrogates said as escapes.
    ("?ultrasnd=240%0A3", "Refused: ultrasnd=240\\u{A}3; " + ULTRASND_TAKES),
    ("?ultrasnd=%E2%80%AE5,5,3,3,042", "Refused: ultrasnd=\\u{202E}5,5,3,3,042; " + ULTRASND_TAKES),
    ("?port=0x2%E2%81%A640", "Refused: port=0x2\\u{2066}40; " + PORT_TAKES),
    ("?" + "x" * 39 + "%F0%9F%98%80yy=1", "Refused: \"" + "x" * 39 + "\U0001F600…\" is not a parameter of this page; "
     + NAMES),
    ("?card=none#card=512", "Refused: #card=512; the page takes no options after #: give them in the query, "
     "e.g. ?card=none."),
    ("?ultrasnd=" + "2" * 128, "Refused: ultrasnd=" + "2" * 40 + "…; " + ULTRASND_TAKES),
    ("?card=none&port=0X260&ultrasnd=260,1,1,5,5", READY_LINE),
    ("?card=256&port=0x21A", "Refused: port=0x21A; " + PORT_TAKES),
    ("?", READY_LINE),
]
SILENT_LINE = "No sound: the browser started no audio output, so the show runs silent."
# From Start to the greeting when the sound does not start: the page gives
# the browser 2 s. Wall time: the lower bound is the page's, the upper one
# only says the 2 s wait ended (a busy machine delays the greeting, never
# brings it forward; bench/web/page_figures.py reports the figure).
SILENT_GREETING_MS = (1900, 12000)
ENGINES = ("chromium", "firefox", "webkit")
MAX_TRANSFER = 600 * 1024    # the whole page, gzip
DRIVER_TIMEOUT_S = 150
# A whole run from Start to its exit code: the 4 s pause and the 11 s hold,
# the speech upload and the page's start in between. Wall time, which a busy
# machine stretches and never shortens: the test holds the lower bound and
# an upper one that only a show run off its clock passes (a background
# tab's throttled timers would take minutes); the figure an idle machine
# gives (15 to 16.5 s) is bench/web/page_figures.py's.
SHOW_MS = (15000, 30000)


@dataclass
class Case:
    what: str
    query: str = ""
    frames: list = field(default_factory=list)     # web_expected_frames options
    screens: tuple = ()                             # expected images, in the order shown
    exit_code: int = 0
    sound: str = ""                                 # "speech", "silent" or none
    break_after: dict = None
    run_again: bool = False
    background: bool = False                        # hidden once the greeting is shown
    hide: list = field(default_factory=list)       # globals the browser lacks
    status_line: str = ""                           # a page that cannot start says this
    run_ms: tuple = None                            # from Start to the exit code
    viewport: dict = field(default_factory=lambda: VIEWPORT)
    stub: str = ""                                  # a page_probes function run before the page
    sound_device: bool = True                       # False: no PulseAudio server (Firefox, WebKit)
    silent_start: bool = False                      # the page finds no sound and runs silent
    canvas: list = field(default_factory=lambda: CANVAS)   # in device pixels
    probe: bool = False                             # what a screen reader gets, axe-core's findings
    queries: list = None                            # (query, line) each loaded in turn
    file_url: bool = False                          # opened as a file, not served
    layout_only: bool = False                       # the canvas's size and place, no run


CASES = {
    "show": Case("the whole show: greeting, picture, goodbye, the speech",
                 screens=("greeting", "picture", "end"), sound="speech", run_ms=SHOW_MS),
    "no-card": Case("no card: the no-card line, exit code 0, silence; then Run again",
                    query="?card=none", frames=["--no-card"], screens=("end",), sound="silent",
                    run_again=True),
    "break-hold": Case("Ctrl-C 2 s into the picture's hold: \"^C\" after the goodbye, exit code 255",
                       frames=["--break-at-hold"], screens=("greeting", "picture", "end"), exit_code=255,
                       break_after={"image": "picture", "delayMs": 2000, "presses": 1}, run_ms=SHOW_MS),
    "ultrasnd-240": Case("a 512 KiB card at 0x240 named by ULTRASND: the picture; two Ctrl-C end the run",
                         query="?card=512&port=0x240&ultrasnd=240,3,3,5,5", screens=("greeting", "picture"),
                         exit_code=255, break_after={"image": "picture", "delayMs": 300, "presses": 2},
                         run_ms=(4000, 6500)),
    "device-pixels": Case("two device pixels a CSS pixel: the module draws into the canvas's 960x720 of them",
                          screens=("greeting", "picture"), exit_code=255, viewport=HIDPI_VIEWPORT,
                          break_after={"image": "picture", "delayMs": 300, "presses": 2}),
    "background": Case("a background tab from the greeting on: the show at its speed, the speech whole",
                       screens=("greeting",), sound="speech", background=True, run_ms=SHOW_MS),
    "no-sound": Case("no sound device (no PulseAudio): one line says so, the show runs silent at its pace",
                     screens=("greeting", "picture", "end"), sound_device=False, silent_start=True,
                     run_ms=SHOW_MS),
    "resume-hangs": Case("a browser whose resume() never settles: after 2 s the show runs silent",
                         screens=("greeting", "picture", "end"), stub="hangAudioResume", silent_start=True,
                         run_ms=SHOW_MS),
    "no-webassembly": Case("a browser without WebAssembly: one line says so", hide=["WebAssembly"],
                           status_line=NO_WASM_LINE),
    "no-web-audio": Case("a browser without Web Audio: one line says so",
                         hide=["AudioContext", "webkitAudioContext", "AudioWorkletNode"], status_line=NO_WASM_LINE),
    "bad-machine": Case("a card port the card cannot have: one line names the choices, no Start",
                        query="?port=0x270", status_line=BAD_MACHINE_LINE),
    "queries": Case("queries parsed strictly: each refusal names the parameter and what it takes",
                    queries=QUERIES),
    "file-url": Case("opened as a file: one line says the page must be served, and how", file_url=True,
                     status_line=FILE_LINE),
    "phone": Case("a phone (375x667, 3 device pixels a CSS pixel, touch): the canvas within the screen, "
                  "tapped Start, tapped Stop twice ends the run",
                  screens=("greeting",), exit_code=255, viewport=PHONE_VIEWPORT, canvas=PHONE_CANVAS,
                  break_after={"image": "greeting", "delayMs": 300, "presses": 2, "via": "stop"}),
    "phone-landscape": Case("a phone on its side (667x375): the canvas within the screen's height, at 4:3, "
                            "in three device pixels a CSS pixel", viewport=PHONE_LANDSCAPE, layout_only=True),
    "small-window": Case("a 300x400 window: the canvas of 284x213 as the renderer scales down; one Stop in "
                         "the hold shows the pending break at once, then \"^C\", exit code 255",
                         frames=["--break-at-hold"], screens=("greeting", "picture", "end"), exit_code=255,
                         viewport=SMALL_VIEWPORT, canvas=SMALL_CANVAS,
                         break_after={"image": "picture", "delayMs": 2000, "presses": 1, "via": "stop"},
                         run_ms=SHOW_MS),
    "accessibility": Case("what a screen reader gets: the text screen's lines in Swedish, the picture's "
                          "name, the status, the focus; axe-core finds nothing",
                          screens=("greeting", "picture"), exit_code=255, probe=True,
                          break_after={"image": "picture", "delayMs": 300, "presses": 2, "via": "stop"}),
}

WELCOME = "Välkomna ska ni vara till Kvillerbo nummer 1!"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(site):
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def expected_images(tool, work, options, canvas):
    try:
        subprocess.run([tool, str(canvas[0]), str(canvas[1]), work] + options, check=True,
                       stdout=subprocess.DEVNULL, timeout=60)
    except subprocess.TimeoutExpired:
        raise CheckFailure("%s did not draw the expected frames within 60 s" % os.path.basename(tool))
    images = {}
    for name in ("greeting", "picture", "end"):
        variants = [os.path.join(work, name + suffix + ".rgba") for suffix in ("", "-0", "-1")]
        images[name] = [v for v in variants if os.path.exists(v)]
    return images


def run_driver(request_path, env):
    """node drive_page.js in a session of its own, so that a run that hangs
    ends with its browser: the whole group is killed."""
    driver = subprocess.Popen(["node", os.path.join(HERE, "driver", "drive_page.js"), request_path],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
                              env=dict(os.environ, **env))
    try:
        _, stderr = driver.communicate(timeout=DRIVER_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        os.killpg(driver.pid, signal.SIGKILL)
        try:
            driver.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            pass  # a process outside the group holds its pipes: given up
        return 1, "node drive_page.js gave no result within %d s (the page, the browser or its driver hung)" \
            % DRIVER_TIMEOUT_S
    return driver.returncode, stderr


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=10)


def answers(command, env):
    """Whether the command succeeds within 5 s."""
    try:
        return subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=5).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def wait_until(ready, seconds, what):
    until = time.monotonic() + seconds
    while not ready():
        if time.monotonic() > until:
            raise CheckFailure("waited %d s for %s" % (seconds, what))
        time.sleep(0.05)


@contextlib.contextmanager
def pulse_audio(with_server):
    """The environment for a browser's sound: a PulseAudio server of this
    case's own, its only sink a null sink at the card's rate, stopped after
    the case; or (with_server False) a server address where none listens.
    Clients never start a server of their own."""
    folder = tempfile.mkdtemp(prefix="kv-pulse-")
    socket = os.path.join(folder, "native")
    with open(os.path.join(folder, "client.conf"), "w") as f:
        f.write("autospawn = no\n")
    env = {"PULSE_SERVER": "unix:" + socket, "PULSE_CLIENTCONFIG": os.path.join(folder, "client.conf")}
    server = None
    try:
        if with_server:
            home = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder, XDG_CONFIG_HOME=folder)
            server = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                 "--disable-shm=yes", "--log-target=file:" + os.path.join(folder, "log.txt"),
                 "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % socket,
                 "-L", "module-null-sink sink_name=kvillerbo rate=%d" % capture_checks.CAPTURE_RATE],
                env=home, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            wait_until(lambda: server.poll() is not None or answers(
                ["pactl", "--server", "unix:" + socket, "info"], dict(os.environ, **env)), 10,
                "the PulseAudio server to answer")
            if server.poll() is not None:
                raise CheckFailure("PulseAudio did not start (exit %d)" % server.returncode)
        yield env
    finally:
        if server is not None:
            stop(server)
        shutil.rmtree(folder, ignore_errors=True)


@contextlib.contextmanager
def x_display():
    """A private Xvfb server; its display number as Xvfb chose it."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    os.close(write_end)
    try:
        with os.fdopen(read_end, "rb") as pipe:
            line = {}
            reader = threading.Thread(target=lambda: line.setdefault("text", pipe.readline()), daemon=True)
            reader.start()
            reader.join(10)
        number = line.get("text", b"").strip()
        if not number:
            raise CheckFailure("waited 10 s for Xvfb to name its display")
        yield {"DISPLAY": ":" + number.decode()}
    finally:
        stop(server)


@contextlib.contextmanager
def engine_environment(engine, case):
    """What the browser's process needs around it, for as long as the case."""
    with contextlib.ExitStack() as stack:
        env = {}
        if engine in ("firefox", "webkit"):
            env.update(stack.enter_context(pulse_audio(case.sound_device)))
        if engine == "webkit":
            env.update(stack.enter_context(x_display()))
        yield env


def engine_paths(engine, args):
    if engine == "chromium":
        return {"browserPath": args.chromium}
    if engine == "firefox":
        return {"browserPath": args.firefox}
    return {"browserPath": args.minibrowser, "webdriverPath": args.webkit_driver}


def check_size(site):
    sizes = {}
    for name in sorted(os.listdir(site)):
        with open(os.path.join(site, name), "rb") as f:
            sizes[name] = len(gzip.compress(f.read(), 9))
    total = sum(sizes.values())
    if total >= MAX_TRANSFER:
        raise CheckFailure("the page is %d bytes gzip (limit %d): %s" % (total, MAX_TRANSFER, sizes))
    return {"gzip_total": total, "files": sizes}


def run_case(name, case, args):
    work = os.path.join(args.work, name if args.engine == "chromium" else args.engine + "." + name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    server = serve(args.site)
    try:
        url = "http://127.0.0.1:%d/%s" % (server.server_address[1], case.query)
        if case.file_url:
            url = "file://" + os.path.join(os.path.abspath(args.site), "index.html")
        request = {"url": url, "engine": args.engine, "viewport": case.viewport, "timeoutMs": 60000,
                   "result": os.path.join(work, "result.json"), "hideGlobals": case.hide, "stub": case.stub,
                   "screenshot": os.path.join(work, "canvas.png"), "canvasDump": os.path.join(work, "canvas.rgba")}
        request.update(engine_paths(args.engine, args))
        if case.queries:
            request["statusChecks"] = ["http://127.0.0.1:%d/%s" % (server.server_address[1], q)
                                       for q, _ in case.queries]
        elif case.layout_only:
            request["layoutOnly"] = True
        elif not case.screens:
            request["expectStatusOnly"] = True
        else:
            request["expected"] = expected_images(args.frames_tool, work, case.frames, case.canvas)
        if case.probe:
            request["probe"] = True
        if case.sound:
            request["audio"] = os.path.join(work, "sound.raw")
        if case.break_after:
            request["breakAfter"] = case.break_after
        if case.run_again:
            request["runAgain"] = True
        if case.background:
            request["background"] = {"after": "greeting"}
        with open(os.path.join(work, "request.json"), "w") as f:
            json.dump(request, f)
        with engine_environment(args.engine, case) as env:
            returncode, stderr = run_driver(os.path.join(work, "request.json"), env)
    finally:
        server.shutdown()
    if returncode != 0:
        raise CheckFailure("the browser driver failed: %s" % (stderr.strip()[-2000:]))
    with open(request["result"]) as f:
        result = json.load(f)
    return check_result(case, request, result, args.engine)


def check_queries(case, result):
    wrong = []
    for (query, line), seen in zip(case.queries, result["statusChecks"]):
        start = line == READY_LINE
        if seen["status"] != line or seen["startShown"] != start:
            wrong.append("%s: %r (Start shown: %s), not %r" % (query, seen["status"], seen["startShown"], line))
    if wrong or len(result["statusChecks"]) != len(case.queries):
        raise CheckFailure("; ".join(wrong) or "only %d queries loaded" % len(result["statusChecks"]))
    return {"queries": len(case.queries)}


def check_layout(case, result):
    """The canvas within the layout viewport, nothing to scroll sideways."""
    layout = result["layout"]
    if layout["left"] < 0 or layout["right"] > layout["clientWidth"] or layout["scrollWidth"] > layout["clientWidth"]:
        raise CheckFailure("the canvas does not fit the layout viewport: %s" % layout)
    if layout["bottom"] > layout["clientHeight"]:
        raise CheckFailure("the canvas runs below the layout viewport: %s" % layout)


def check_probes(result):
    """What a screen reader gets at each moment, and axe-core's findings."""
    probes = result["probes"]
    problems = []
    for moment, p in probes.items():
        if p["violations"]:
            problems.append("axe-core at %s: %s" % (moment, p["violations"]))
        if p["statusRole"] != "status" or p["pageLang"] != "en" or p["headings"] != ["Kvillerbo nummer 1"]:
            problems.append("at %s: status role %s, page lang %s, h1 %s"
                            % (moment, p["statusRole"], p["pageLang"], p["headings"]))
        if p["textLang"] != "sv" or p["textLive"] != "polite" or p["canvasRole"] != "img" or not p["canvasName"]:
            problems.append("at %s: text screen lang %s live %s, canvas role %s name %r"
                            % (moment, p["textLang"], p["textLive"], p["canvasRole"], p["canvasName"]))
    if probes["started"]["focus"] != "stop":
        problems.append("after Start the focus is on %s, not Stop" % probes["started"]["focus"])
    names = {moment: p["canvasName"] or "" for moment, p in probes.items()}
    if WELCOME not in [l.strip() for l in probes["greeting"]["lines"]] or "text screen" not in names["greeting"]:
        problems.append("at the greeting the text screen's lines are %s, the canvas %r"
                        % ([l for l in probes["greeting"]["lines"] if l], probes["greeting"]["canvasName"]))
    if any(probes["picture"]["lines"]) or "picture" not in names["picture"]:
        problems.append("at the picture the lines are %s, the canvas %r"
                        % (probes["picture"]["lines"], probes["picture"]["canvasName"]))
    if probes["end"]["focus"] != "again":
        problems.append("at the end the focus is on %s, not Run again" % probes["end"]["focus"])
    if problems:
        raise CheckFailure("; ".join(problems))
    return {moment: len(p["violations"]) for moment, p in probes.items()}


def check_result(case, request, result, engine):
    if case.queries:
        return check_queries(case, result)
    if case.layout_only:
        check_layout(case, result)
        css = result["cssSize"]
        scale = case.viewport["scale"]
        device = [css[0] * scale // 4 * 4, css[0] * scale // 4 * 3]
        if css[0] % 4 != 0 or css[1] * 4 != css[0] * 3 or result["canvas"] != device:
            raise CheckFailure("the canvas is %s device pixels in %s CSS pixels, not %s at 4:3"
                               % (result["canvas"], css, device))
        return {"css": css, "canvas": result["canvas"], "layout": result["layout"]}
    if not case.screens:
        if result["status"] != case.status_line or result["startShown"]:
            raise CheckFailure("the page said %r (Start shown: %s), not %r"
                               % (result["status"], result["startShown"], case.status_line))
        return {"status": result["status"]}
    if result.get("canvas") != case.canvas:
        raise CheckFailure("the canvas is %s pixels, not %s" % (result.get("canvas"), case.canvas))
    # The viewport's width less the margins, down to a multiple of 4.
    width = (case.viewport["width"] - 16) // 4 * 4
    css = [width, width * 3 // 4]
    if result.get("cssSize") != css:
        raise CheckFailure("the canvas takes %s CSS pixels, not %s" % (result.get("cssSize"), css))
    check_layout(case, result)
    seen = result["seen"]
    report = {"seen_ms": {k: round(v) for k, v in seen.items()}, "exit_code": result["exitCode"],
              "late_frames": result["lateFrames"], "ready_ms": round(result["readyMs"])}
    if result.get("latencyMs") is not None:
        report["latency_ms"] = result["latencyMs"]
    # Late frames and the renderer's CPU are figures of the machine as much
    # as of the page: reported here, held to their goals by
    # bench/web/page_figures.py on an idle machine.
    if result.get("rendererCpu") is not None:
        report["renderer_cpu"] = round(result["rendererCpu"], 3)
    missing = [s for s in case.screens if s not in seen]
    if missing:
        raise CheckFailure("the canvas never showed %s as the renderer draws it (see %s); %s; console %s"
                           % (missing, request["screenshot"], report, result["console"][-5:]))
    order = [seen[s] for s in case.screens]
    if order != sorted(order):
        raise CheckFailure("the screens came in the wrong order: %s" % report)
    note = SILENT_LINE if case.silent_start else ""
    if result["soundNote"] != note or (result["silent"] is not None) != case.silent_start:
        raise CheckFailure("the page's line on the sound says %r (silent: %s), not %r"
                           % (result["soundNote"], result["silent"], note))
    if case.silent_start:
        report["silent"] = result["silent"]
        if not SILENT_GREETING_MS[0] <= seen["greeting"] <= SILENT_GREETING_MS[1]:
            raise CheckFailure("the greeting came %d ms after Start, not %d to %d; %s"
                               % (seen["greeting"], SILENT_GREETING_MS[0], SILENT_GREETING_MS[1], report))
    if result["exitCode"] != case.exit_code:
        raise CheckFailure("exit code %s, not %d; %s" % (result["exitCode"], case.exit_code, report))
    if case.break_after:
        # The pending break on the page at once, whether by Stop or the keys.
        by_stop = case.break_after.get("via") == "stop"
        if (by_stop and not result.get("stopShown")) or result["breakStatus"][0] != PENDING_LINE:
            raise CheckFailure("Stop shown: %s; after the first press the page said %r, not %r"
                               % (result.get("stopShown"), result["breakStatus"][0], PENDING_LINE))
    if case.probe:
        report["axe_violations"] = check_probes(result)
    status = "Exit code %d." % case.exit_code
    if result["status"] != status or not result["againShown"]:
        raise CheckFailure("the page says %r (Run again shown: %s), not %r"
                           % (result["status"], result["againShown"], status))
    report["run_ms"] = round(result["runMs"])
    if case.background:
        report["hidden"] = result.get("hiddenState")
        if result.get("hiddenState") != "hidden":
            raise CheckFailure("the page was not hidden behind the other tab: %s" % report)
    if case.run_ms and not case.run_ms[0] <= result["runMs"] <= case.run_ms[1]:
        raise CheckFailure("the run took %d ms, not %d to %d; %s"
                           % (result["runMs"], case.run_ms[0], case.run_ms[1], report))
    if case.run_again and (result.get("runs") != 2 or result.get("againExitCode") != case.exit_code):
        raise CheckFailure("Run again: %s runs, exit code %s" % (result.get("runs"), result.get("againExitCode")))
    if case.sound:
        if result["audioRate"] != capture_checks.CAPTURE_RATE:
            raise CheckFailure("the audio context runs at %s Hz" % result["audioRate"])
        if case.sound == "speech":
            report["speech"] = capture_checks.check_speech(request["audio"], os.path.join(HERE, "..", "..",
                                                                                          "assets", "speech.u8"))
        else:
            report["sound"] = capture_checks.check_silent(request["audio"])
    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--case", required=True, choices=sorted(CASES) + ["size"])
    parser.add_argument("--site", required=True)
    parser.add_argument("--frames-tool")
    parser.add_argument("--engine", choices=ENGINES, default="chromium")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--firefox", default="/usr/bin/firefox-esr")
    parser.add_argument("--webkit-driver", default="/usr/bin/WebKitWebDriver")
    parser.add_argument("--minibrowser", default=(glob.glob("/usr/lib/*/webkit2gtk-4.*/MiniBrowser") + [""])[0])
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    if not glob.glob(os.path.join(args.site, "kvillerbo-*.wasm")):
        print("FAIL: no page in %s (cmake --build --preset default builds it)" % args.site)
        return 1
    try:
        if args.case == "size":
            report = check_size(args.site)
        else:
            if shutil.which("node") is None or not os.path.isdir(os.path.join(HERE, "driver", "node_modules")):
                print("FAIL: node or the driver's npm packages are missing (tools/setup-debian.sh test installs them)")
                return 1
            report = run_case(args.case, CASES[args.case], args)
    except CheckFailure as e:
        print("FAIL: %s" % e)
        return 1
    print("PASS %s: %s" % (args.case, json.dumps(report)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
