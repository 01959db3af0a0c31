#!/usr/bin/env python3
"""Runs the web page offline after a visit online, in one browser engine:
served by the test's own server (faulty_server.py), which stops once the
page's service worker has kept the build, so the browser finds no network;
the page loaded again must play the show to exit code 0. With page-500 the
server answers the page with HTTP 500 instead, and the kept page must come
up. With update, the
server has a new build before it stops (the same program under another
build's id): the page must show the new build at once, its worker keep it
alone (the old build's cache gone), and play it offline. With
update-interrupted, the network goes before the new build's worker has
kept it (the server holds the worker's script): offline, the old build's
worker must bring up the old build's page and play it."""

import argparse
import glob
import json
import os
import shutil
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import run_page_case  # noqa: E402
from check_main import CheckFailure  # noqa: E402
from faulty_server import FaultyServer, site_file, with_build  # noqa: E402

NEW_BUILD = "fedcba9876543210"
CASES = {
    "offline": "after one visit, the page with no network plays the show (and its manifest is whole)",
    "update": "a new build served: shown at once, kept alone by its worker, played with no network",
    "update-interrupted": "a new build shown, the network gone before its worker kept it: the old build plays offline",
    "page-500": "after one visit, the server answers the page with HTTP 500: the kept page comes up",
}


def check_manifest(site):
    """The web app manifest the page links to: the page's own start, a
    standalone display, icons that are files of the site."""
    with open(os.path.join(site, "index.html"), encoding="utf-8") as f:
        if '<link rel="manifest" href="manifest.webmanifest">' not in f.read():
            raise CheckFailure("the page links to no manifest.webmanifest")
    with open(os.path.join(site, "manifest.webmanifest"), encoding="utf-8") as f:
        manifest = json.load(f)
    icons = [i.get("src") for i in manifest.get("icons", [])]
    missing = [i for i in icons if not i or not os.path.isfile(os.path.join(site, i))]
    if manifest.get("start_url") != "./" or manifest.get("display") != "standalone" or not icons or missing \
            or not manifest.get("name"):
        raise CheckFailure("the manifest %s (icons not in the site: %s)" % (manifest, missing))


def page_at_failure(request):
    """The visits, what the page showed and its console when the driver
    failed, as its result holds them."""
    try:
        with open(request["result"]) as f:
            result = json.load(f)
    except (OSError, ValueError):
        return ""
    return "\n  visits %s\n  the page then: %s\n  its console: %s" % (
        [v["build"] for v in result.get("visits", [])], json.dumps(result.get("atFailure")),
        json.dumps(result.get("console", [])[-20:]))


def run_driver(request_path, env):
    driver = subprocess.Popen(["node", os.path.join(HERE, "driver", "drive_offline.js"), request_path],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
                              env=dict(os.environ, **env))
    try:
        _, stderr = driver.communicate(timeout=150)
    except subprocess.TimeoutExpired:
        os.killpg(driver.pid, signal.SIGKILL)
        driver.communicate(timeout=10)
        return 1, "node drive_offline.js gave no result within 150 s"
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
    work = os.path.join(args.work, "offline." + (args.case if args.engine == "chromium"
                                                 else args.engine + "." + args.case))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    update = args.case in ("update", "update-interrupted")
    interrupted = args.case == "update-interrupted"
    build = site_file(args.site, "loader")[len("kvillerbo-"):-len(".js")]
    next_site = with_build(args.site, os.path.join(work, "new-site"), NEW_BUILD) if update else None
    server = FaultyServer(args.site, next_site=next_site)
    try:
        request = {"url": server.url, "engine": args.engine, "viewport": run_page_case.VIEWPORT,
                   "result": os.path.join(work, "result.json"), "update": update,
                   "workerHeld": interrupted,
                   "failPage": args.case == "page-500"}
        request.update(run_page_case.engine_paths(args.engine, args))
        with open(os.path.join(work, "request.json"), "w") as f:
            json.dump(request, f)
        with run_page_case.engine_environment(args.engine, run_page_case.Case(CASES[args.case])) as env:
            returncode, stderr = run_driver(os.path.join(work, "request.json"), env)
    finally:
        server.close()
    try:
        check_manifest(args.site)
        if returncode != 0:
            raise CheckFailure("the browser driver failed: %s%s"
                               % (stderr.strip()[-2000:], page_at_failure(request)))
        with open(request["result"]) as f:
            result = json.load(f)
        builds = [v["build"] for v in result["visits"]]
        if args.case == "page-500":
            if builds != [build, build] or server.requests.count("index.html") < 3:
                raise CheckFailure("with the page failed the visits showed builds %s (page asked for %d times)"
                                   % (builds, server.requests.count("index.html")))
            print("PASS %s: %s" % (args.case, json.dumps({"builds": builds})))
            return 0
        expected = [build, NEW_BUILD, build] if interrupted else [build, NEW_BUILD, NEW_BUILD] if update \
            else [build, build]
        if builds != expected:
            raise CheckFailure("the visits showed builds %s, not %s" % (builds, expected))
        if result["caches"] != ["kvillerbo-" + expected[-1]]:
            raise CheckFailure("offline the caches are %s, not build %s's alone" % (result["caches"], expected[-1]))
        if result["exitCode"] != 0 or result["status"] != "Exit code 0.":
            raise CheckFailure("offline the show ended %s (%r)" % (result["exitCode"], result["status"]))
    except CheckFailure as e:
        print("FAIL: %s" % e)
        return 1
    print("PASS %s: %s" % (args.case, json.dumps({"builds": builds, "caches": result["caches"],
                                                  "exit_code": result["exitCode"]})))
    return 0


if __name__ == "__main__":
    sys.exit(main())
