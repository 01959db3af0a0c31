#!/usr/bin/env python3
"""Checks the FreeDOS package KVILLERB.ZIP against the rules of FreeDOS's
package layout: a package name of at most 8 of a-z, 0-9 and _; every path
in the zip relative to the install folder, every part of it an 8.3 name,
deflated or stored; only FreeDOS's own top folders, a package's files in a
folder of the package's name under them; APPINFO/<NAME>.LSM alone in
APPINFO, a Begin3 ... End description in code page 437 with CR LF whose
Version and Entered-date are the release's; the program as built; its
documentation the DOS archive's; every LINKS batch file starting a program
the package holds; SOURCE/<NAME>/SOURCES.ZIP holding the DOS program's
sources as they are in the project."""

import argparse
import io
import os
import re
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from check_main import CheckFailure, run_checks  # noqa: E402

# FreeDOS's folders under %DOSDIR% that a package may fill.
TOP_FOLDERS = {"APPINFO", "APPS", "BIN", "DEVEL", "DOC", "DRIVERS", "GAMES", "HELP", "LINKS", "NET", "NLS",
               "SOURCE"}
# Those whose files lie in a folder of the package's own name.
PER_PACKAGE = {"APPS", "DEVEL", "DOC", "DRIVERS", "GAMES", "NET", "SOURCE"}
LSM_FIELDS = ["Title", "Version", "Entered-date", "Description", "Keywords", "Author", "Maintained-by",
              "Platforms", "Copying-policy"]
DOS_NAME = re.compile(r"[A-Z0-9_$~!#%&\-{}()@'`^]{1,8}(\.[A-Z0-9_$~!#%&\-{}()@'`^]{1,3})?")
# What the sources must hold: the DOS program's folders and its media.
SOURCE_FOLDERS = ["show", "console", "gus", "env", "machine", "platform/dos"]
SOURCE_FILES = ["LICENSE", "CMakeLists.txt", "cmake/Freestanding.cmake", "assets/picture.rix", "assets/speech.u8",
                "assets/picture.svg", "assets/speech.txt"]


def dos_text_lines(name, data):
    if not data.endswith(b"\r\n") or b"\n" in data.replace(b"\r\n", b"") or b"\r" in data.replace(b"\r\n", b""):
        raise CheckFailure("%s is not CR LF text" % name)
    lines = data.decode("cp437").split("\r\n")[:-1]
    wide = [n for n, line in enumerate(lines, 1) if len(line) > 79]
    if wide:
        raise CheckFailure("%s: lines %s are wider than 79 columns" % (name, wide))
    return lines


def check_names(package, infos):
    stem, extension = os.path.splitext(os.path.basename(package))
    if extension != ".ZIP" or not re.fullmatch(r"[a-z0-9_]{1,8}", stem.lower()) or stem != stem.upper():
        raise CheckFailure("the package is named %s, not NAME.ZIP (NAME: at most 8 of a-z, 0-9, _)"
                           % os.path.basename(package))
    name = stem
    for info in infos:
        path = info.filename
        if path.startswith("/") or "\\" in path or ".." in path.split("/") or ":" in path:
            raise CheckFailure("%s is not a path relative to the install folder" % path)
        parts = path.rstrip("/").split("/")
        bad = [part for part in parts if not DOS_NAME.fullmatch(part)]
        if bad:
            raise CheckFailure("%s: %s is not an upper-case 8.3 name" % (path, bad))
        if parts[0] not in TOP_FOLDERS or len(parts) < 2:
            raise CheckFailure("%s is not in one of FreeDOS's folders (%s)" % (path, sorted(TOP_FOLDERS)))
        if parts[0] in PER_PACKAGE and (len(parts) < 3 or parts[1] != name):
            raise CheckFailure("%s is not in %s/%s/" % (path, parts[0], name))
        if info.compress_type not in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            raise CheckFailure("%s is compressed by method %d (FreeDOS unpacks deflate)" % (path, info.compress_type))
        if info.create_system != 0:
            raise CheckFailure("%s is not made by MS-DOS" % path)
    return name


def check_lsm(files, name, args):
    lsms = [path for path in files if path.startswith("APPINFO/")]
    if lsms != ["APPINFO/%s.LSM" % name]:
        raise CheckFailure("APPINFO holds %s, not %s.LSM alone" % (lsms, name))
    lines = dos_text_lines(lsms[0], files[lsms[0]])
    if lines[0] != "Begin3" or lines[-1] != "End":
        raise CheckFailure("the LSM does not run from Begin3 to End: %r ... %r" % (lines[0], lines[-1]))
    fields = {}
    for line in lines[1:-1]:
        match = re.fullmatch(r"([A-Za-z-]+):\s+(\S.*)", line)
        if match:
            fields[match.group(1)] = match.group(2)
        elif not line.startswith(" ") or not line.strip():
            raise CheckFailure("the LSM's line %r is neither a field nor its continuation" % line)
    missing = [f for f in LSM_FIELDS if f not in fields]
    if missing:
        raise CheckFailure("the LSM has no %s" % missing)
    for field, wanted in [("Version", args.version), ("Entered-date", args.date),
                          ("Maintained-by", args.maintainer), ("Copying-policy", "MIT")]:
        if fields[field] != wanted:
            raise CheckFailure("the LSM's %s is %r, not %r" % (field, fields[field], wanted))
    return "%d fields, %s %s of %s" % (len(fields), fields["Title"], fields["Version"], fields["Entered-date"])


def check_contents(files, name, args):
    with open(args.exe, "rb") as f:
        exe = f.read()
    programs = [path for path, data in files.items() if path.endswith(".EXE")]
    if programs != ["APPS/%s/KVILLER.EXE" % name] or files[programs[0]] != exe:
        raise CheckFailure("the package's programs are %s, not APPS/%s/KVILLER.EXE as built" % (programs, name))
    with zipfile.ZipFile(args.archive) as archive:
        for text in ["README.TXT", "LICENSE.TXT"]:
            if files.get("DOC/%s/%s" % (name, text)) != archive.read(text):
                raise CheckFailure("DOC/%s/%s is not the DOS archive's %s" % (name, text, text))
    links = [path for path in files if path.startswith("LINKS/")]
    if not links:
        raise CheckFailure("LINKS holds no batch file to start the show from the path")
    for link in links:
        lines = [line for line in dos_text_lines(link, files[link]) if line.strip()]
        started = [re.fullmatch(r"@?%DOSDIR%\\(\S+)(\s.*)?", line) for line in lines]
        targets = [m.group(1).replace("\\", "/") for m in started if m]
        if not link.endswith(".BAT") or not targets or [t for t in targets if t not in files]:
            raise CheckFailure("%s starts %s, not a program of the package" % (link, targets))
    return {"programs": programs, "links": links}


def check_sources(files, name, source):
    path = "SOURCE/%s/SOURCES.ZIP" % name
    if path not in files:
        raise CheckFailure("the package has no %s" % path)
    with zipfile.ZipFile(io.BytesIO(files[path])) as sources:
        held = {info.filename: sources.read(info) for info in sources.infolist()}
    wanted = list(SOURCE_FILES)
    for folder in SOURCE_FOLDERS:
        for base, dirs, names in os.walk(os.path.join(source, folder)):
            dirs[:] = [d for d in dirs if d != "__pycache__"]
            wanted += [os.path.relpath(os.path.join(base, n), source) for n in names if not n.endswith(".pyc")]
    # Nothing from elsewhere in the checkout (a build folder, the tests).
    places = {folder.split("/")[0] for folder in SOURCE_FOLDERS} | {"assets", "tools", "cmake"}
    strays = sorted(h for h in held if "/" in h and h.split("/")[0] not in places
                    or h.startswith("platform/") and not h.startswith("platform/dos/"))
    if strays:
        raise CheckFailure("%s holds files that are not the DOS program's sources: %s" % (path, strays[:10]))
    missing = sorted(w for w in wanted if w not in held)
    if missing:
        raise CheckFailure("%s lacks %s" % (path, missing[:10]))
    for held_path, data in held.items():
        with open(os.path.join(source, held_path), "rb") as f:
            if f.read() != data:
                raise CheckFailure("%s: %s is not the project's" % (path, held_path))
    return "%d files, %d bytes" % (len(held), len(files[path]))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--package", required=True)
    parser.add_argument("--archive", required=True, help="the DOS archive, whose texts the package shares")
    parser.add_argument("--exe", required=True)
    parser.add_argument("--source", required=True, help="the project's folder")
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True)
    parser.add_argument("--maintainer", required=True)
    args = parser.parse_args()
    if not os.path.exists(args.package):
        print("FAIL: %s is missing: build the project first" % args.package)
        return 1

    def checks():
        with zipfile.ZipFile(args.package) as package:
            infos = [info for info in package.infolist() if not info.is_dir()]
            files = {info.filename: package.read(info) for info in infos}
        name = check_names(args.package, infos)
        seen = {"entries": sorted(files)}
        seen["lsm"] = check_lsm(files, name, args)
        seen.update(check_contents(files, name, args))
        seen["sources"] = check_sources(files, name, args.source)
        return seen
    return run_checks(checks)


if __name__ == "__main__":
    sys.exit(main())
