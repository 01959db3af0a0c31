#!/usr/bin/env python3
"""Runs the web page through one failure it cannot get past, in one browser
engine, served by a server of the test's own that fails one file the first
time (faulty_server.py): an HTTP error, a download that breaks off or
stalls, a file that is not the program or not its loader, an older build's
page, another build's loader; or a browser that refuses the program's
instance, or has JavaScript turned off. The page must say in one line what
failed (the file and the status, or the browser's refusal), offer Try again
alone (focused), shrug off Stop and Ctrl-C with no instance, and Try again
must load the page afresh up to Start."""

import argparse
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import run_page_case  # noqa: E402
from check_main import CheckFailure  # noqa: E402
from faulty_server import OLD_BUILD, FaultyServer, site_file  # noqa: E402

STALL_MS = 15000            # the page's limit for a download that gets no byte
DRIVER_TIMEOUT_S = 120
NO_SCRIPT_LINE = ("This page plays the show with JavaScript, which this browser has turned off: "
                  "turn it on for this page and load the page again.")


@dataclass
class Case:
    what: str
    fault: str = None           # faulty_server.FAULTS
    role: str = None            # the file it fails: page, loader, program
    line: object = ""           # the page's line ({loader}, {program}: the site's names), or lines
    whole_line: bool = True     # False: the line starts so (the rest is the browser's words)
    press_start: bool = False   # the failure comes at Start
    stub: str = ""              # a fault_stubs function run before the page
    fail_ms: tuple = (0, 10000)  # from the load to the line
    java_script: bool = True


def load_failure(role, status, reason):
    return Case("the %s answered with HTTP %s" % (role, status), fault=status, role=role,
                line="Could not load {%s}: HTTP %s %s." % (role, status, reason))


REFUSED = "The browser refused to start the program ({program}): "
CASES = {
    "loader-404": load_failure("loader", "404", "Not Found"),
    "loader-500": load_failure("loader", "500", "Internal Server Error"),
    "program-404": load_failure("program", "404", "Not Found"),
    "program-500": load_failure("program", "500", "Internal Server Error"),
    "loader-truncated": Case("the loader's download breaks off halfway", fault="truncated", role="loader",
                             line="Could not load {loader}: the download broke off after ", whole_line=False),
    "program-truncated": Case("the program's download breaks off halfway", fault="truncated", role="program",
                              line="Could not load {program}: the download broke off after ", whole_line=False),
    "program-stalled": Case("the program's download stalls after 64 KiB", fault="stalled", role="program",
                            line="Could not load {program}: the download stalled after 65536 bytes "
                                 "(nothing for 15 s).", fail_ms=(STALL_MS, STALL_MS + 15000)),
    "program-html": Case("an HTML page where the program should be (HTTP 200)", fault="html", role="program",
                         line="{program} is damaged (", whole_line=False),
    "loader-html": Case("an HTML page where the loader should be (HTTP 200)", fault="html", role="loader",
                        line="{loader} is damaged: it does not define the program's loader ("
                             , whole_line=False),
    "old-page": Case("an older build's page (as a cache may hold it): its loader is gone", fault="old-page",
                     role="page", line=tuple("Could not load kvillerbo-%s.%s: HTTP 404 File not found." % (OLD_BUILD, ext)
                                             for ext in ("js", "wasm"))),
    "other-loader": Case("another build's loader beside this build's program: refused at Start",
                         fault="other-loader", role="loader", line=REFUSED + "LinkError: ", whole_line=False,
                         press_start=True),
    "refused": Case("the browser refuses the program's memory at Start", stub="refuseInstantiation",
                    line=REFUSED + "RangeError: WebAssembly.instantiate(): Out of memory", whole_line=False,
                    press_start=True),
    "no-javascript": Case("JavaScript turned off: the page says so, no Start", java_script=False),
}


def run_driver(request_path, env):
    driver = subprocess.Popen(["node", os.path.join(HERE, "driver", "drive_failure.js"), request_path],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
                              env=dict(os.environ, **env))
    try:
        _, stderr = driver.communicate(timeout=DRIVER_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        os.killpg(driver.pid, signal.SIGKILL)
        driver.communicate(timeout=10)
        return 1, "node drive_failure.js gave no result within %d s" % DRIVER_TIMEOUT_S
    return driver.returncode, stderr


def check(case, result, names, requests):
    report = {}
    seen = result["failed"]
    if not case.java_script:
        if seen["noScript"] != NO_SCRIPT_LINE or seen["barShown"]:
            raise CheckFailure("with no JavaScript the page says %r (its bar shown: %s), not %r"
                               % (seen["noScript"], seen["barShown"], NO_SCRIPT_LINE))
        return {"line": seen["noScript"]}
    # Either file, where both fail at once.
    lines = [l.format(**names) for l in (case.line if isinstance(case.line, tuple) else (case.line,))]
    line = " or ".join(lines)
    said = seen["failure"]
    if said != seen["status"] or not any(said == l if case.whole_line else said.startswith(l) for l in lines) \
            or "\n" in said:
        raise CheckFailure("the page says %r (status %r), not %r%s"
                           % (said, seen["status"], line, "" if case.whole_line else "…"))
    report["line"] = said
    report["failed_after_ms"] = result["failedAfterMs"]
    if not case.fail_ms[0] <= result["failedAfterMs"] <= case.fail_ms[1]:
        raise CheckFailure("the line came %d ms after the load, not %d to %d"
                           % (result["failedAfterMs"], case.fail_ms[0], case.fail_ms[1]))
    if seen["buttons"] != ["retry"] or seen["focus"] != "retry":
        raise CheckFailure("the page offers %s (focus on %s), not Try again alone, focused"
                           % (seen["buttons"], seen["focus"]))
    after = result["afterBreaks"]
    errors = [c for c in result["console"][result["consoleAtFailure"]:] if c.startswith("pageerror")]
    if after["status"] != said or after["buttons"] != ["retry"] or errors:
        raise CheckFailure("after Stop and two Ctrl-C the page says %r, offers %s; errors %s"
                           % (after["status"], after["buttons"], errors))
    again = result["retried"]
    if again["status"] != run_page_case.READY_LINE or again["buttons"] != ["start"] or \
            result["retriedFresh"] != "reload":
        raise CheckFailure("after Try again the page says %r, offers %s (loaded: %s)"
                           % (again["status"], again["buttons"], result["retriedFresh"]))
    if case.role:
        asked = requests.count(names[case.role] if case.role != "page" else "index.html")
        report["asked_for_failed_file"] = asked
        if asked < 2:
            raise CheckFailure("the failed file was asked for %d times: Try again did not load it afresh" % asked)
    return report


def run_case(name, case, args):
    work = os.path.join(args.work, "failure." + (name if args.engine == "chromium" else args.engine + "." + name))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    names = {"loader": site_file(args.site, "loader"), "program": site_file(args.site, "program")}
    server = FaultyServer(args.site, case.fault, case.role)
    try:
        request = {"url": server.url, "engine": args.engine, "viewport": run_page_case.VIEWPORT,
                   "result": os.path.join(work, "result.json"), "stub": case.stub,
                   "pressStart": case.press_start, "failWithinMs": case.fail_ms[1] + 5000}
        if not case.java_script:
            request["javaScript"] = False
        request.update(run_page_case.engine_paths(args.engine, args))
        with open(os.path.join(work, "request.json"), "w") as f:
            json.dump(request, f)
        with run_page_case.engine_environment(args.engine, run_page_case.Case(case.what)) as env:
            returncode, stderr = run_driver(os.path.join(work, "request.json"), env)
    finally:
        server.close()
    if returncode != 0:
        raise CheckFailure("the browser driver failed: %s" % (stderr.strip()[-2000:]))
    with open(request["result"]) as f:
        result = json.load(f)
    return check(case, result, names, server.requests)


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
    print("PASS %s: %s" % (args.case, json.dumps(report)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
