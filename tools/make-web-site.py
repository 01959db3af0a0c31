#!/usr/bin/env python3
"""Writes the web page's site folder from the build's loader and program:
both under names that carry one id made of their contents
(kvillerbo-ID.js, kvillerbo-ID.wasm), and the page with that id put in
(every @KV_BUILD@ of it), so a cached script of one build can never run
beside the program of another. Older builds' files are removed. The
speech's captions (speech-captions.py's JSON) go in for @KV_CAPTIONS@,
the version for @KV_VERSION@.
With --worker, the service worker too (sw.js), with the id and the list of
the site's other files (for @KV_FILES@) put in, so that it keeps exactly
this build's files. Run after every other file is in the site."""

import argparse
import glob
import hashlib
import json
import os
import sys

ID_LENGTH = 16


def build_id(*paths):
    digest = hashlib.sha256()
    for path in paths:
        with open(path, "rb") as f:
            digest.update(f.read())
    return digest.hexdigest()[:ID_LENGTH]


def write_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--page", required=True, help="the page's source (index.html)")
    parser.add_argument("--loader", required=True, help="emscripten's loader (kvillerbo.js)")
    parser.add_argument("--program", required=True, help="the program (kvillerbo.wasm)")
    parser.add_argument("--captions", required=True, help="the speech's timed captions (JSON)")
    parser.add_argument("--worker", required=True, help="the service worker's source (sw.js)")
    parser.add_argument("--site", required=True, help="the site folder")
    parser.add_argument("--version", required=True, help="the version the page shows")
    args = parser.parse_args()
    os.makedirs(args.site, exist_ok=True)
    build = build_id(args.loader, args.program)
    names = {args.loader: "kvillerbo-%s.js" % build, args.program: "kvillerbo-%s.wasm" % build}
    for old in glob.glob(os.path.join(args.site, "kvillerbo*.js")) + \
            glob.glob(os.path.join(args.site, "kvillerbo*.wasm")):
        if os.path.basename(old) not in names.values():
            os.remove(old)
    for source, name in names.items():
        with open(source, "rb") as f:
            write_if_changed(os.path.join(args.site, name), f.read())
    with open(args.page, encoding="utf-8") as f:
        page = f.read()
    with open(args.captions, encoding="utf-8") as f:
        captions = json.dumps(json.load(f), ensure_ascii=False)
    for mark in ("@KV_BUILD@", "@KV_CAPTIONS@", "@KV_VERSION@"):
        if mark not in page:
            print("%s names no %s" % (args.page, mark), file=sys.stderr)
            return 1
    page = page.replace("@KV_BUILD@", build).replace("@KV_CAPTIONS@", captions)
    page = page.replace("@KV_VERSION@", args.version)
    write_if_changed(os.path.join(args.site, "index.html"), page.encode("utf-8"))
    files = sorted(n for n in os.listdir(args.site)
                   if n not in ("index.html", "sw.js") and not n.endswith(".tmp")
                   and os.path.isfile(os.path.join(args.site, n)))
    with open(args.worker, encoding="utf-8") as f:
        worker = f.read()
    worker = worker.replace("@KV_BUILD@", build).replace("@KV_FILES@", json.dumps(files))
    write_if_changed(os.path.join(args.site, "sw.js"), worker.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
