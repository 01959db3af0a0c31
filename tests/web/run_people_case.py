#!/usr/bin/env python3
"""Runs the web page in one browser engine for one case about the people
who use it: the speech's captions under the canvas (and in a live region)
at the recording's times, the picture announced, the show's progress and
its machine beside the status line, the audio context suspended after the
show; a steady screen for a reader who asks for reduced motion (and a
blinking one otherwise); the line that says sound was dropped when the
page's thread is starved; Ctrl-C while the sound starts; fullscreen (its
button, F, a double click) at 4:3 with black bars; the page zoomed to 400 %
with the status line in view; a change of the pixel ratio with no
resize; a double tap on a phone; mute."""

import argparse
import glob
import json
import os
import shutil
import sys
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import capture_checks  # noqa: E402
import run_page_case  # noqa: E402
from check_main import CheckFailure  # noqa: E402

ROOT = os.path.join(HERE, "..", "..")
PICTURE_LINE = "The picture: a grayscale portrait of Elin, the new pupil."
MACHINE = "1024 KiB card at 0x220"
STAGES = ["starting", "the greeting", "the speech's upload", "the picture", "the goodbye", "ended"]
CAPTION_SLACK_MS = 400       # a caption's change against its time in the recording
DROPPED_PREFIX = "The browser gives this page too little of the CPU: "
# A 976x880 window zoomed to 400 %: a quarter of the CSS pixels, four device pixels each.
ZOOM_VIEWPORT = {"width": 244, "height": 220, "scale": 4}
# Of the window's height, zoomed: the canvas at least this, beside the bar
# (and beside the lines under it that say the sound is off or was dropped,
# which a busy machine may bring and the page keeps in view too).
MIN_ZOOMED_SHARE = 0.45


@dataclass
class Case:
    what: str
    scenario: str = ""
    stub: str = ""
    break_after: bool = False
    exit_code: int = 0
    audio: bool = False
    viewport: dict = field(default_factory=lambda: run_page_case.VIEWPORT)


CASES = {
    "captions": Case("the whole show: the captions at the speech's times, the picture announced, the progress, "
                     "the audio context suspended after it", audio=True),
    "still": Case("reduced motion asked for: nothing blinks at the greeting", scenario="still",
                  stub="preferReducedMotion", break_after=True, exit_code=255),
    "blink": Case("no reduced motion: the cursor blinks at the greeting", scenario="still", break_after=True,
                  exit_code=255),
    "busy-cpu": Case("a page thread the CPU leaves waiting: the page says how much sound was dropped",
                     stub="busyCpu"),
    "break-starting": Case("Ctrl-C while the sound starts (a resume() that never settles): the show does not "
                           "start, Start is offered again", scenario="break-starting", stub="hangAudioResume",
                           break_after=True, exit_code=255),
    "fullscreen": Case("fullscreen by its button, left by F, entered by a double click: the canvas at 4:3 as "
                       "large as the screen takes it, black bars beside", scenario="fullscreen", break_after=True,
                       exit_code=255),
    "zoom": Case("the page zoomed to 400 %: the status line in view, the canvas as large as fits, sharp",
                 scenario="zoom", break_after=True, exit_code=255, viewport=ZOOM_VIEWPORT),
    "pixel-ratio": Case("the pixel ratio doubled with no resize (a zoom, another screen): the canvas drawn in "
                        "twice the pixels", scenario="pixel-ratio", break_after=True, exit_code=255),
    "double-tap": Case("a double tap on the canvas of a phone: fullscreen, the canvas at 4:3 as large as fits",
                       scenario="double-tap", break_after=True, exit_code=255,
                       viewport=run_page_case.PHONE_VIEWPORT),
    "mute": Case("mute pressed during the speech: the sound silent from then on, the show to its end",
                 scenario="mute", audio=True),
}


def sentences():
    import importlib.util
    spec = importlib.util.spec_from_file_location("speech_captions", os.path.join(ROOT, "tools", "speech-captions.py"))
    tool = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(tool)
    with open(os.path.join(ROOT, "assets", "speech.u8"), "rb") as f:
        samples = f.read()
    with open(os.path.join(ROOT, "assets", "speech.txt"), encoding="utf-8") as f:
        text = f.read()
    return tool.captions(samples, text, tool.PLAY_RATE)


def changes(lines, name):
    """The line's texts in turn (repeats dropped), each with its first time."""
    out = []
    for at, which, text in lines:
        if which == name and (not out or out[-1][1] != text):
            out.append((at, text))
    return out


def check_captions(result):
    lines = result["end"]["lines"]
    report = {}
    announced = [(at, t) for at, t in changes(lines, "announce") if t]
    if [t for _, t in announced] != [PICTURE_LINE]:
        raise CheckFailure("announced %s, not the picture once" % announced)
    picture_at = announced[0][0]
    stages = [t for _, t in changes(lines, "progress")]
    if stages != ["%s · %s" % (MACHINE, s) for s in STAGES]:
        raise CheckFailure("the progress line went %s, not through %s" % (stages, STAGES))
    shown = [(at, t) for at, t in changes(lines, "captions") if t]
    timed = sentences()
    if [t for _, t in shown] != [t for _, _, t in timed]:
        raise CheckFailure("the captions were %s, not the speech's sentences %s" % (shown, timed))
    latency = result["end"]["latencyMs"] or 0
    offsets = [at - picture_at - latency - start * 1000 for (at, _), (start, _, _) in zip(shown, timed)]
    report["caption_offsets_ms"] = [round(o) for o in offsets]
    if any(abs(o) > CAPTION_SLACK_MS for o in offsets):
        raise CheckFailure("captions came at %s ms from their times in the recording (at most %d)"
                           % (report["caption_offsets_ms"], CAPTION_SLACK_MS))
    if changes(lines, "captions")[-1][1] != "":
        raise CheckFailure("a caption is left on the page after the show")
    if result["end"]["audioState"] != "suspended":
        raise CheckFailure("after the show the audio context is %s, not suspended" % result["end"]["audioState"])
    report["audio_after"] = result["end"]["audioState"]
    return report


def check_layout_moment(m, what, fullscreen=False):
    c = m["canvas"]
    if abs(c["width"] * 3 - c["height"] * 4) > 1 or m["pixels"][0] != round(c["width"] * m["ratio"]) // 4 * 4:
        raise CheckFailure("%s the canvas is %sx%s CSS pixels in %s of its own, not 4:3 at the pixel ratio %s"
                           % (what, c["width"], c["height"], m["pixels"], m["ratio"]))
    if fullscreen:
        room = min(m["innerWidth"], (m["innerHeight"] - m["captions"]["height"]) * 4 / 3)
        if c["width"] < room - 4 or abs(c["left"] - (m["innerWidth"] - c["right"])) > 1:
            raise CheckFailure("%s the canvas is %s in a %sx%s screen: not as large as fits, centred"
                               % (what, c, m["innerWidth"], m["innerHeight"]))


def notes_height(m):
    """How far below the bar the lines the page shows under it reach (0 with none)."""
    bottoms = [m[n]["bottom"] for n in ("sound", "dropped") if m[n]]
    return max(bottoms) - m["bar"]["bottom"] if bottoms else 0


def check_zoomed_moment(m, what):
    """In a window zoomed far in: nothing to scroll, the status line in view, the canvas as large as
    the room beside everything else allows and, with that room, a large share of the window."""
    c = m["canvas"]
    besides = m["main"]["height"] - c["height"] + m["footer"]["height"]
    room = min(m["clientWidth"] - 16, (m["clientHeight"] - besides) * 4 / 3, 960)
    if m["status"]["bottom"] > m["clientHeight"] or m["scrollHeight"] > m["clientHeight"] or \
            c["width"] < room - 4 or c["height"] + notes_height(m) < MIN_ZOOMED_SHARE * m["clientHeight"]:
        raise CheckFailure("%s: the status line ends at %s of %s (the page %s high), the canvas %s where %s "
                           "wide fits, %s px of lines below the bar %s"
                           % (what, m["status"]["bottom"], m["clientHeight"], m["scrollHeight"], c, room,
                              notes_height(m), [m[n]["text"] for n in ("sound", "dropped") if m[n]]))


def check(name, case, result, work):
    end = result["end"]
    if end["exitCode"] != case.exit_code:
        raise CheckFailure("exit code %s, not %d" % (end["exitCode"], case.exit_code))
    report = {"exit_code": end["exitCode"]}
    dropped = [t for _, t in changes(end["lines"], "dropped") if t]
    if name == "busy-cpu":
        if not dropped or not dropped[-1].startswith(DROPPED_PREFIX) or end["lateFrames"] == 0:
            raise CheckFailure("with %d frames too late the page said %s" % (end["lateFrames"], dropped))
        report["dropped_line"] = dropped[-1]
    elif dropped and end["lateFrames"] < capture_checks.CAPTURE_RATE // 10:
        raise CheckFailure("the page said %s with %d frames late" % (dropped, end["lateFrames"]))
    if name == "captions":
        report.update(check_captions(result))
    elif name in ("still", "blink"):
        distinct = len(set(result["prints"]))
        report["distinct_screens"] = distinct
        if (distinct != 1) if name == "still" else (distinct < 2):
            raise CheckFailure("the greeting showed %d different screens in 12 looks over 1 s" % distinct)
    elif name == "break-starting":
        if result["afterBreak"]["status"] != "Ctrl-Break: the show will not start.":
            raise CheckFailure("after Ctrl-C while starting the page said %r" % result["afterBreak"]["status"])
        stopped = result["stopped"]
        if stopped["status"] != "Stopped before the show began. Start runs it." or stopped["runs"] != 0:
            raise CheckFailure("then it said %r after %d runs" % (stopped["status"], stopped["runs"]))
        report["stopped"] = stopped["status"]
    elif name == "fullscreen":
        m = result["moments"]
        for moment, full in (("fullscreen", True), ("doubleClick", True), ("left", False)):
            if (m[moment]["fullscreen"] == "stage") != full:
                raise CheckFailure("at %s the fullscreen element is %s" % (moment, m[moment]["fullscreen"]))
            check_layout_moment(m[moment], "at " + moment, full)
        report["fullscreen_canvas"] = [m["fullscreen"]["canvas"]["width"], m["fullscreen"]["canvas"]["height"]]
        report["fullscreen_pixels"] = m["fullscreen"]["pixels"]
    elif name == "pixel-ratio":
        m = result["moments"]["twice"]
        check_layout_moment(m, "at twice the pixel ratio")
        if m["ratio"] != 2 or m["pixels"][0] != round(m["canvas"]["width"] * 2) // 4 * 4:
            raise CheckFailure("at pixel ratio %s the canvas is %s of its own in %s CSS pixels"
                               % (m["ratio"], m["pixels"], m["canvas"]["width"]))
        report["pixels"] = m["pixels"]
        report["resize_events"] = result["resizes"]
    elif name == "double-tap":
        m = result["moments"]["fullscreen"]
        if m["fullscreen"] != "stage":
            raise CheckFailure("after a double tap the fullscreen element is %s" % m["fullscreen"])
        check_layout_moment(m, "after a double tap", True)
        report["fullscreen_canvas"] = [m["canvas"]["width"], m["canvas"]["height"]]
    elif name == "zoom":
        for moment, m in result["moments"].items():
            check_layout_moment(m, "at " + moment)
            check_zoomed_moment(m, "at " + moment)
            report[moment] = {"canvas_css": [m["canvas"]["width"], m["canvas"]["height"]], "pixels": m["pixels"]}
            if notes_height(m):
                report[moment]["lines_below_bar"] = [m[n]["text"] for n in ("sound", "dropped") if m[n]]
    elif name == "mute":
        if result["mutePressed"] != "true":
            raise CheckFailure("Mute shows aria-pressed %s" % result["mutePressed"])
        report.update(check_mute(os.path.join(work, "sound.raw"), result["mutedAtMs"]))
    return report


def check_mute(path, muted_at_ms):
    import array
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    rate = capture_checks.CAPTURE_RATE
    left = samples[0::2]
    cut = int((muted_at_ms + 500) / 1000 * rate)
    before = max((abs(x) for x in left[int(4 * rate):int((muted_at_ms - 200) / 1000 * rate)]), default=0)
    after = max((abs(x) for x in left[cut:]), default=0)
    if before <= capture_checks.SILENCE_LEVEL or after > capture_checks.SILENCE_LEVEL or len(left) < cut + rate:
        raise CheckFailure("the speech's level before Mute %d, after it %d (silence <= %d), %.1f s heard after"
                           % (before, after, capture_checks.SILENCE_LEVEL, (len(left) - cut) / rate))
    return {"level_before_mute": before, "level_after_mute": after}


def run_case(name, case, args):
    work = os.path.join(args.work, "people." + (name if args.engine == "chromium" else args.engine + "." + name))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    server = run_page_case.serve(args.site)
    try:
        request = {"url": "http://127.0.0.1:%d/" % server.server_address[1], "engine": args.engine,
                   "viewport": case.viewport, "result": os.path.join(work, "result.json"), "stub": case.stub,
                   "scenario": case.scenario, "breakAfter": case.break_after}
        if case.audio:
            request["audio"] = os.path.join(work, "sound.raw")
        request.update(run_page_case.engine_paths(args.engine, args))
        with open(os.path.join(work, "request.json"), "w") as f:
            json.dump(request, f)
        with run_page_case.engine_environment(args.engine, run_page_case.Case(case.what)) as env:
            returncode, stderr = run_driver(os.path.join(work, "request.json"), env)
    finally:
        server.shutdown()
    if returncode != 0:
        raise CheckFailure("the browser driver failed: %s" % (stderr.strip()[-2000:]))
    with open(request["result"]) as f:
        result = json.load(f)
    return check(name, case, result, work)


def run_driver(request_path, env):
    import signal
    import subprocess
    driver = subprocess.Popen(["node", os.path.join(HERE, "driver", "drive_people.js"), request_path],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
                              env=dict(os.environ, **env))
    try:
        _, stderr = driver.communicate(timeout=150)
    except subprocess.TimeoutExpired:
        os.killpg(driver.pid, signal.SIGKILL)
        driver.communicate(timeout=10)
        return 1, "node drive_people.js gave no result within 150 s"
    return driver.returncode, stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--site", required=True)
    parser.add_argument("--engine", choices=run_page_case.ENGINES, default="chromium")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--firefox", default="/usr/bin/firefox-esr")
    parser.add_argument("--webkit-driver", default="/usr/bin/WebKitWebDriver")
    parser.add_argument("--minibrowser", default=(glob.glob("/usr/lib/*/webkit2gtk-4.*/MiniBrowser") + [""])[0])
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    try:
        report = run_case(args.case, CASES[args.case], args)
    except CheckFailure as e:
        print("FAIL: %s" % e)
        return 1
    print("PASS %s: %s" % (args.case, json.dumps(report, ensure_ascii=False)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
