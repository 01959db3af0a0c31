#!/usr/bin/env python3
"""Checks what the web page's site folder carries beside the page: the
project's licence and the font's notice as they are in the source, the
icon the page's head names as its favicon, and that every icon the head
links to is a file of the folder (so a browser asks for no /favicon.ico);
the page's version and its link to LICENSES.txt, which names every licence
file of the site, the runtime's among them; and the release archive
kvillerbo-web-VERSION.zip: the site's files under one folder, mode 644,
every URL of the page relative, and the whole served from a folder three
levels down by a static server, each file the page and its loader ask
for found there."""

import argparse
import functools
import html.parser
import http.server
import os
import re
import tempfile
import threading
import urllib.request
import zipfile
import sys

# Site file: its source in the checkout.
COPIES = {
    "LICENSE": "LICENSE",
    "LICENSE-terminus-font.txt": "release/notices/LICENSE-terminus-font.txt",
    "kvillerbo.svg": "assets/kvillerbo-icon.svg",
    "kvillerbo.png": "assets/kvillerbo-icon-256.png",
    "LICENSES.txt": "platform/web/page/LICENSES.txt",
}
# What LICENSE-emscripten.txt must cover: the parts of the runtime in the page.
RUNTIME_PARTS = ["system/lib/libc/musl/*", "system/lib/libcxx/*", "system/lib/libcxxabi/*",
                 "system/lib/compiler-rt/*", "system/lib/dlmalloc.c"]


class HeadLinks(html.parser.HTMLParser):
    """The href of every <link rel="icon"> in the head; every URL of the page."""

    def __init__(self):
        super().__init__()
        self.icons = []
        self.urls = []
        self.in_head = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.urls += [attrs[key] for key in ("src", "href") if attrs.get(key)]
        if tag == "head":
            self.in_head = True
        elif tag == "link" and self.in_head and "icon" in (attrs.get("rel") or "").split():
            self.icons.append(attrs.get("href"))

    def handle_endtag(self, tag):
        if tag == "head":
            self.in_head = False


def check(site, source):
    failures = []
    for name, origin in COPIES.items():
        path = os.path.join(site, name)
        if not os.path.isfile(path):
            failures.append("%s is missing" % name)
            continue
        with open(path, "rb") as a, open(os.path.join(source, origin), "rb") as b:
            if a.read() != b.read():
                failures.append("%s is not %s" % (name, origin))
    parser = HeadLinks()
    with open(os.path.join(site, "index.html"), encoding="utf-8") as f:
        parser.feed(f.read())
    if not parser.icons:
        failures.append("the page's head links to no icon")
    for href in parser.icons:
        if not href or "/" in href or not os.path.isfile(os.path.join(site, href)):
            failures.append("the page's icon %r is not a file of the site" % href)
    return failures, parser.icons


def check_licences(site, version):
    """The page's version and licence link; LICENSES.txt names every licence file."""
    failures = []
    with open(os.path.join(site, "index.html"), encoding="utf-8") as f:
        page = f.read()
    if not re.search(r"<footer>[^<]*Version %s\b" % re.escape(version), page):
        failures.append("the page's footer does not show Version %s" % version)
    if '<a href="LICENSES.txt">' not in page:
        failures.append("the page has no link to LICENSES.txt")
    with open(os.path.join(site, "LICENSES.txt"), encoding="utf-8") as f:
        index = f.read()
    notices = sorted(n for n in os.listdir(site) if n.startswith("LICENSE") and n != "LICENSES.txt")
    failures += ["LICENSES.txt never names %s" % n for n in notices if n not in index]
    runtime = os.path.join(site, "LICENSE-emscripten.txt")
    if not os.path.isfile(runtime):
        return failures + ["LICENSE-emscripten.txt is missing"], notices
    with open(runtime, encoding="utf-8") as f:
        text = f.read()
    failures += ["LICENSE-emscripten.txt has no stanza for %s" % part for part in RUNTIME_PARTS
                 if not re.search(r"^Files:(\n .*)*\n %s$" % re.escape(part), text, re.M)]
    if "Apache License" not in text or "Permission is hereby granted" not in text:
        failures.append("LICENSE-emscripten.txt lacks the texts of the Apache and MIT licences")
    return failures, notices


def check_archive(site, archive, version):
    """The release archive: the site's files under one folder, readable by all."""
    folder = "kvillerbo-web-%s" % version
    failures = []
    with zipfile.ZipFile(archive) as release:
        entries = {info.filename: info for info in release.infolist()}
        wanted = {"%s/%s" % (folder, name) for name in os.listdir(site)}
        if set(entries) != wanted:
            failures.append("the archive holds %s, not the site's %s" % (sorted(entries), sorted(wanted)))
        for name, info in entries.items():
            if (info.external_attr >> 16) & 0o777 != 0o644:
                failures.append("%s has mode %o" % (name, (info.external_attr >> 16) & 0o777))
            path = os.path.join(site, name.split("/", 1)[1])
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    if f.read() != release.read(info):
                        failures.append("%s is not the site's" % name)
    return failures, folder


def check_served_from_a_folder(archive, folder):
    """The archive unpacked three folders down a static server: the page, every
    URL it names and the module its loader fetches (found beside the loader)."""
    failures = []
    with tempfile.TemporaryDirectory() as root:
        place = os.path.join(root, "a", "b", "c")
        with zipfile.ZipFile(archive) as release:
            release.extractall(place)
        handler = functools.partial(QuietHandler, directory=root)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            base = "http://127.0.0.1:%d/a/b/c/%s/" % (server.server_address[1], folder)
            page = fetch(base)
            parser = HeadLinks()
            parser.feed(page.decode("utf-8"))
            for url in parser.urls:
                if re.match(r"[a-z]+:|/", url):
                    failures.append("the page's URL %r is not relative" % url)
                    continue
                fetch(base + url)
            # The loader and the program, by the names the page makes of its build's id.
            build = re.search(r'const kBuild = "([0-9a-f]+)";', page.decode("utf-8"))
            if not build:
                failures.append("the page names no build id")
            else:
                for suffix in (".js", ".wasm"):
                    fetch(base + "kvillerbo-%s%s" % (build.group(1), suffix))
        except OSError as e:
            failures.append("served from a/b/c/%s/: %s" % (folder, e))
        finally:
            server.shutdown()
            server.server_close()
    return failures, len(parser.urls) if not failures else 0


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def fetch(url):
    with urllib.request.urlopen(url, timeout=20) as response:
        return response.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--site", required=True, help="the page's folder, e.g. build/default/web/site")
    parser.add_argument("--source", required=True, help="the checkout")
    parser.add_argument("--version", required=True, help="the version the page shows")
    parser.add_argument("--archive", required=True, help="kvillerbo-web-VERSION.zip")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.site, "index.html")):
        print("FAIL: no page in %s (cmake --build --preset default builds it)" % args.site)
        return 1
    failures, icons = check(args.site, args.source)
    more, notices = check_licences(args.site, args.version)
    failures += more
    if not os.path.isfile(args.archive):
        failures.append("%s is missing" % args.archive)
        urls = 0
    else:
        more, folder = check_archive(args.site, args.archive, args.version)
        failures += more
        more, urls = check_served_from_a_folder(args.archive, folder)
        failures += more
    for failure in failures:
        print("FAIL: %s" % failure)
    if failures:
        return 1
    print("  files: %s" % ", ".join(sorted(COPIES)))
    print("  icons: %s" % ", ".join(icons))
    print("  licences: %s, named in LICENSES.txt" % ", ".join(notices))
    print("  archive: %s, served from a/b/c/: the page and its %d URLs found" % (os.path.basename(args.archive), urls))
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
