#!/usr/bin/env python3
"""Checks what the web page's site folder carries beside the page: the
project's licence and the font's notice as they are in the source, the
icon the page's head names as its favicon, and that every icon the head
links to is a file of the folder (so a browser asks for no /favicon.ico)."""

import argparse
import html.parser
import os
import sys

# Site file: its source in the checkout.
COPIES = {
    "LICENSE": "LICENSE",
    "LICENSE-terminus-font.txt": "release/notices/LICENSE-terminus-font.txt",
    "kvillerbo.svg": "assets/kvillerbo-icon.svg",
    "kvillerbo.png": "assets/kvillerbo-icon-256.png",
}


class HeadLinks(html.parser.HTMLParser):
    """The href of every <link rel="icon"> in the head."""

    def __init__(self):
        super().__init__()
        self.icons = []
        self.in_head = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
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


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--site", required=True, help="the page's folder, e.g. build/default/web/site")
    parser.add_argument("--source", required=True, help="the checkout")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.site, "index.html")):
        print("FAIL: no page in %s (cmake --build --preset default builds it)" % args.site)
        return 1
    failures, icons = check(args.site, args.source)
    for failure in failures:
        print("FAIL: %s" % failure)
    if failures:
        return 1
    print("  files: %s" % ", ".join(sorted(COPIES)))
    print("  icons: %s" % ", ".join(icons))
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
