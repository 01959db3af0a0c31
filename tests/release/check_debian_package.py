#!/usr/bin/env python3
"""Builds the Debian package with CPack from a build folder and checks it:
its control fields (the dependencies cover every library the program
links), its files and their modes, lintian --pedantic (no tag at all in a
hardened build), then the package unpacked with dpkg -x: hardening-check
on the program (a hardened build's),
the desktop entry (desktop-file-validate), the AppStream metainfo with the
entry and icons it names (appstreamcli validate-tree), the icons, the
copyright file (machine-readable, with the project's licence and the
font's), the program's version, a whole run with --fast --audio none,
--dosbox with a stand-in DOSBox and without one, and its manual page through man -l (no formatter warning, every option of
--help and every environment variable the front end reads described)."""

import argparse
import glob
import gzip
import os
import re
import subprocess
import sys
import struct
import tempfile
from xml.etree import ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from check_main import CheckFailure, run_checks  # noqa: E402

# Libraries the front end opens at run time, which its Depends must cover too.
OPENED_AT_RUN_TIME = ["libSDL2-2.0.so.0"]

GOODBYE = " Det var allt för idag. Vi ses snart igen kanske. Hejrå! "
# Every file of the package: path, mode (None: a symlink, to the target
# named). The metainfo's name is its AppStream id's (--appstream-id).
FILES = {
    "usr/bin/kvillerbo": 0o755,
    "usr/share/man/man1/kvillerbo.1.gz": 0o644,
    "usr/share/kvillerbo/KVILLER.EXE": 0o644,
    "usr/share/doc/kvillerbo/README.TXT": 0o644,
    "usr/share/doc/kvillerbo/copyright": 0o644,
    "usr/share/doc/kvillerbo/changelog.gz": 0o644,
    "usr/share/applications/kvillerbo.desktop": 0o644,
    "usr/share/icons/hicolor/scalable/apps/kvillerbo.svg": 0o644,
    "usr/share/icons/hicolor/256x256/apps/kvillerbo.png": 0o644,
    "usr/share/metainfo/@ID@.metainfo.xml": 0o644,
    "usr/share/kvillerbo/README.TXT": 0o644,
    "usr/share/kvillerbo/dosbox-gus.conf": 0o644,
    "usr/share/lintian/overrides/kvillerbo": 0o644,
}
LINKS = {}
COPYRIGHT_FORMAT = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
# The copyright file's stanzas: what each covers (patterns of the source
# tree only), its licence; and the licence of the whole, which holds the
# font's glyphs and cxxopts too.
COPYRIGHT_STANZAS = {"*": "Expat", "release/notices/LICENSE-terminus-font.txt": "OFL-1.1"}
COPYRIGHT_WHOLE = "Expat and OFL-1.1"
MAN_SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS AND SIGNALS", "ENVIRONMENT",
                "EXIT STATUS", "FILES", "EXAMPLES"]


def run(command, **kwargs):
    kwargs.setdefault("env", dict(os.environ, LC_ALL="C.UTF-8"))
    try:
        return subprocess.run(command, capture_output=True, text=True, check=False, timeout=120, **kwargs)
    except subprocess.TimeoutExpired:
        raise CheckFailure("%s did not end within 120 s" % " ".join(command))


def must(command, **kwargs):
    result = run(command, **kwargs)
    if result.returncode != 0:
        raise CheckFailure("%s ended with %d:\n%s%s" % (" ".join(command), result.returncode, result.stdout,
                                                        result.stderr))
    return result.stdout


def build_package(args, work):
    must(["cpack", "-G", "DEB", "--config", os.path.join(args.build, "CPackConfig.cmake"), "-B", work])
    debs = glob.glob(os.path.join(work, "*.deb"))
    expected = os.path.join(work, "kvillerbo_%s_amd64.deb" % args.version)
    if debs != [expected]:
        raise CheckFailure("CPack made %s, not %s" % (debs, expected))
    return expected


def package_of_library(soname):
    """The installed Debian package that holds a shared library."""
    for line in must(["ldconfig", "-p"]).splitlines():
        match = re.match(r"\s*(\S+) \(libc6,x86-64[^)]*\) => (\S+)", line)
        if match and match.group(1) == soname:
            owner = run(["dpkg", "-S", os.path.realpath(match.group(2))])
            if owner.returncode != 0:
                owner = run(["dpkg", "-S", match.group(2)])
            if owner.returncode == 0:
                return owner.stdout.split(":")[0].strip()
    raise CheckFailure("no installed package holds %s" % soname)


def check_control(deb, root, version, maintainer):
    fields = {}
    for name in ["Package", "Version", "Architecture", "Maintainer", "Section", "Priority", "Description",
                 "Depends", "Suggests"]:
        fields[name] = must(["dpkg-deb", "-f", deb, name]).strip()
        if not fields[name]:
            raise CheckFailure("the control field %s is empty" % name)
    for name, value in [("Package", "kvillerbo"), ("Version", version), ("Architecture", "amd64"),
                        ("Maintainer", maintainer), ("Suggests", "dosbox")]:
        if fields[name] != value:
            raise CheckFailure("%s is %r, not %r" % (name, fields[name], value))
    for word in ["window", "terminal"]:
        if word not in fields["Description"]:
            raise CheckFailure("the description never says %r" % word)
    with gzip.open(os.path.join(root, "usr/share/doc/kvillerbo/changelog.gz"), "rt", encoding="utf-8") as f:
        if " -- %s  " % maintainer not in f.read():
            raise CheckFailure("the changelog's entry is not signed by %s" % maintainer)
    depends = {re.split(r"[\s(]", part.strip())[0] for part in fields["Depends"].split(",")}
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                        must(["readelf", "-d", os.path.join(root, "usr/bin/kvillerbo")]))
    # Not linked but opened with dlopen when a window or live sound is wanted.
    missing = {soname: package_of_library(soname) for soname in needed + OPENED_AT_RUN_TIME}
    missing = {soname: package for soname, package in missing.items() if package not in depends}
    if missing:
        raise CheckFailure("Depends (%s) misses the packages of %s" % (fields["Depends"], missing))
    return {"Depends": fields["Depends"], "linked": len(needed)}


def check_files(deb, appstream_id):
    files = {path.replace("@ID@", appstream_id): mode for path, mode in FILES.items()}
    seen = {}
    links = {}
    for line in must(["dpkg-deb", "-c", deb]).splitlines():
        parts = line.split(None, 5)
        mode, owner, size, path = parts[0], parts[1], int(parts[2]), parts[5]
        if owner != "root/root":
            raise CheckFailure("%s is owned by %s" % (path, owner))
        if mode.startswith("d"):
            if mode != "drwxr-xr-x":
                raise CheckFailure("the folder %s has mode %s" % (path, mode))
            continue
        if mode.startswith("l"):
            path, target = path.split(" -> ")
            links[path.removeprefix("./")] = target
            continue
        seen[path.removeprefix("./")] = (mode, size)
    if set(seen) != set(files) or links != LINKS:
        raise CheckFailure("the package holds %s and links %s; expected %s and %s"
                           % (sorted(seen), links, sorted(files), LINKS))
    for path, wanted in files.items():
        mode = seen[path][0]
        bits = sum(1 << (8 - i) for i, c in enumerate(mode[1:10]) if c != "-")
        if not mode.startswith("-") or bits != wanted:
            raise CheckFailure("%s has mode %s, not %o" % (path, mode, wanted))
    return {path: size for path, (_, size) in seen.items()}


def check_lintian(deb, hardened):
    result = run(["lintian", "--pedantic", "--display-info", "--display-experimental", "--fail-on", "error",
                  "--tag-display-limit", "0", deb])
    tags = [line for line in result.stdout.splitlines() if re.match(r"[EWIPXO]: ", line)]
    # A build without the hardening flags (KV_HARDENING off, as the default
    # preset is) has unfortified calls; nothing else is let through.
    allowed = [] if hardened else ["I: kvillerbo: hardening-no-fortify-functions [usr/bin/kvillerbo]"]
    if result.returncode != 0 or [tag for tag in tags if tag not in allowed]:
        raise CheckFailure("lintian --pedantic ended with %d:\n%s%s" % (result.returncode, result.stdout,
                                                                         result.stderr))
    return tags or "no tags (--pedantic, informational and experimental ones shown)"


def check_hardening(root, hardened):
    if not hardened:
        return "not checked: a build without the hardening flags"
    program = os.path.join(root, "usr/bin/kvillerbo")
    result = run(["hardening-check", program])
    if result.returncode != 0:
        raise CheckFailure("hardening-check ended with %d:\n%s%s" % (result.returncode, result.stdout,
                                                                      result.stderr))
    return [line.strip() for line in result.stdout.splitlines()[1:] if line.strip()]


def check_desktop(root, appstream_id):
    entry = os.path.join(root, "usr/share/applications/kvillerbo.desktop")
    result = run(["desktop-file-validate", entry])
    if result.returncode != 0 or result.stdout.strip() or result.stderr.strip():
        raise CheckFailure("desktop-file-validate ended with %d:\n%s%s" % (result.returncode, result.stdout,
                                                                            result.stderr))
    with open(entry, encoding="utf-8") as f:
        fields = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
    for key, value in [("Exec", "kvillerbo"), ("Icon", "kvillerbo"), ("Terminal", "false")]:
        if fields.get(key) != value:
            raise CheckFailure("the desktop entry's %s is %r, not %r" % (key, fields.get(key), value))
    # The metainfo with the desktop entry and icons it names, as a software
    # centre reads the installed tree.
    result = run(["appstreamcli", "validate-tree", "--no-net", "--pedantic", "--explain", root])
    if result.returncode != 0:
        raise CheckFailure("appstreamcli validate-tree ended with %d:\n%s%s" % (result.returncode, result.stdout,
                                                                                 result.stderr))
    metainfo = os.path.join(root, "usr/share/metainfo/%s.metainfo.xml" % appstream_id)
    component = ElementTree.parse(metainfo).getroot()
    if component.findtext("id") != appstream_id or component.findtext("launchable") != "kvillerbo.desktop":
        raise CheckFailure("the metainfo's id and launchable are %r and %r"
                           % (component.findtext("id"), component.findtext("launchable")))
    return "desktop-file-validate and appstreamcli validate-tree --pedantic: no remark"


def check_icons(root):
    png = os.path.join(root, "usr/share/icons/hicolor/256x256/apps/kvillerbo.png")
    with open(png, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", header[16:24]) != (256, 256):
        raise CheckFailure("%s is not a 256x256 PNG" % png)
    svg = ElementTree.parse(os.path.join(root, "usr/share/icons/hicolor/scalable/apps/kvillerbo.svg")).getroot()
    if svg.tag != "{http://www.w3.org/2000/svg}svg":
        raise CheckFailure("the scalable icon is a %s, not an SVG" % svg.tag)
    return "256x256 PNG, SVG"


def check_copyright(root):
    with open(os.path.join(root, "usr/share/doc/kvillerbo/copyright"), encoding="utf-8") as f:
        text = f.read()
    if text.splitlines()[0] != COPYRIGHT_FORMAT:
        raise CheckFailure("the copyright file's first line is %r" % text.splitlines()[0])
    stanzas = [dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", stanza, re.M)) for stanza in text.split("\n\n")]
    covered = {s["Files"]: s["License"] for s in stanzas if "Files" in s}
    if covered != COPYRIGHT_STANZAS:
        raise CheckFailure("the copyright file's stanzas are %s, not %s" % (covered, COPYRIGHT_STANZAS))
    if stanzas[0].get("License") != COPYRIGHT_WHOLE:
        raise CheckFailure("the copyright file's header says License %r, not %r"
                           % (stanzas[0].get("License"), COPYRIGHT_WHOLE))
    for holder in ["Dimitar Toshkov Zhekov", "Jarryd Beck"]:
        if holder not in stanzas[0].get("Comment", "") and holder not in text.split("\n\n")[0]:
            raise CheckFailure("the copyright file's header never names %s" % holder)
    # The stand-alone License stanzas, each the whole text of its licence.
    texts = {raw.split("\n", 1)[0].removeprefix("License: "): raw for raw in text.split("\n\n")
             if raw.startswith("License: ")}
    for licence, words in [("Expat", "Permission is hereby granted, free of charge, to any person obtaining "
                                     "a copy\n of this software"),
                           ("OFL-1.1", "SIL OPEN FONT LICENSE Version 1.1")]:
        if words not in texts.get(licence, ""):
            raise CheckFailure("the copyright file has no text of %s" % licence)
    return "machine-readable, %s" % ", ".join("%s: %s" % item for item in covered.items())


def check_run(root, version, exe, readme):
    program = os.path.join(root, "usr/bin/kvillerbo")
    shown = must([program, "--version"]).splitlines()
    if shown[0] != "kvillerbo " + version:
        raise CheckFailure("--version says %r; the package is %s" % (shown[0], version))
    if not any(line.startswith("Copyright") for line in shown) or "MIT" not in "\n".join(shown):
        raise CheckFailure("--version has no copyright and licence lines: %r" % shown)
    shown = shown[0]
    result = run([program, "--fast", "--audio", "none"], stdin=subprocess.DEVNULL)
    if result.returncode != 0 or GOODBYE not in result.stdout.splitlines():
        raise CheckFailure("the run ended with %d without the goodbye line:\n%s%s"
                           % (result.returncode, result.stdout, result.stderr))
    for path, built in [("usr/share/kvillerbo/KVILLER.EXE", exe), ("usr/share/kvillerbo/README.TXT", readme),
                        ("usr/share/doc/kvillerbo/README.TXT", readme)]:
        with open(os.path.join(root, path), "rb") as a, open(built, "rb") as b:
            if a.read() != b.read():
                raise CheckFailure("%s is not the one built (%s)" % (path, built))
    return shown


# A stand-in for DOSBox that writes down how it was started.
FAKE_DOSBOX = """#!/bin/sh
for word in "$@"; do printf '%s\\n' "$word"; done > "$0.args"
exit 7
"""


def check_dosbox(root, work):
    """--dosbox starts the installed DOSBox on the package's KVILLER.EXE with
    its configuration (a stand-in DOSBox records its arguments and exit
    code); without DOSBox it names the package to install, in one line."""
    program = os.path.join(root, "usr/bin/kvillerbo")
    folder = os.path.join(root, "usr/share/kvillerbo")
    with open(os.path.join(folder, "dosbox-gus.conf"), encoding="utf-8") as f:
        config = f.read()
    for setting in ["gus=true", "gusbase=240", "sbtype=none"]:
        if not re.search(r"^%s$" % setting, config, re.M):
            raise CheckFailure("dosbox-gus.conf never sets %s" % setting)
    bin_folder = os.path.join(work, "fake-bin")
    os.makedirs(bin_folder, exist_ok=True)
    fake = os.path.join(bin_folder, "dosbox")
    with open(fake, "w", encoding="utf-8") as f:
        f.write(FAKE_DOSBOX)
    os.chmod(fake, 0o755)
    env = dict(os.environ, PATH=bin_folder + os.pathsep + "/usr/bin:/bin")
    result = run([program, "--dosbox"], env=env, stdin=subprocess.DEVNULL)
    with open(fake + ".args", encoding="utf-8") as f:
        words = f.read().splitlines()
    wanted = ["-conf", os.path.join(folder, "dosbox-gus.conf"), "-c", 'mount c "%s"' % folder, "-c", "c:",
              "-c", "KVILLER", "-c", "exit"]
    if result.returncode != 7 or words != wanted:
        raise CheckFailure("--dosbox ended with %d and started DOSBox with %s, not %s:\n%s"
                           % (result.returncode, words, wanted, result.stderr))
    empty = os.path.join(work, "empty-bin")
    os.makedirs(empty, exist_ok=True)
    result = run([program, "--dosbox"], env=dict(os.environ, PATH=empty), stdin=subprocess.DEVNULL)
    lines = result.stderr.splitlines()
    if result.returncode != 1 or len(lines) != 1 or "apt-get install dosbox" not in lines[0]:
        raise CheckFailure("--dosbox without DOSBox ended with %d saying %r" % (result.returncode, result.stderr))
    return "DOSBox started with %s; without it: %r" % (" ".join(wanted), lines[0])


def check_manual(root, version, sources):
    program = os.path.join(root, "usr/bin/kvillerbo")
    page = os.path.join(root, "usr/share/man/man1/kvillerbo.1.gz")
    env = dict(os.environ, LC_ALL="C", MANWIDTH="80", MAN_DISABLE_SECCOMP="1")
    result = run(["man", "--warnings", "-l", page], env=env)
    if result.returncode != 0 or result.stderr.strip():
        raise CheckFailure("man -l ended with %d:\n%s" % (result.returncode, result.stderr))
    text = result.stdout
    for section in MAN_SECTIONS:
        if not re.search(r"^%s$" % section, text, re.M):
            raise CheckFailure("the manual page has no section %s" % section)
    if "kvillerbo " + version not in text.splitlines()[-1]:
        raise CheckFailure("the manual page's last line %r has no version %s" % (text.splitlines()[-1], version))
    # Every option the program takes is an entry of its own on the page.
    options = set(re.findall(r"^\s+(?:-\w, )?(--[a-z0-9-]+)", must([program, "--help"]), re.M))
    undocumented = sorted(o for o in options if not re.search(r"^ {7}(-\w, )?%s\b" % o, text, re.M))
    if not options or undocumented:
        raise CheckFailure("the manual page has no entry for %s (of %s)" % (undocumented, sorted(options)))
    # Every environment variable the program reads is an entry of ENVIRONMENT.
    environment = text[text.index("\nENVIRONMENT\n"):text.index("\nEXIT STATUS\n")]
    variables = {"ULTRASND"} | set(read_variables(sources))
    unlisted = sorted(v for v in variables if not re.search(r"^ {7}(\S+, )*%s\b" % v, environment, re.M))
    if unlisted:
        raise CheckFailure("ENVIRONMENT has no entry for %s (of %s)" % (unlisted, sorted(variables)))
    return "%d lines, %d options and %d variables described" % (text.count("\n"), len(options), len(variables))


def read_variables(folder):
    """The variables the front end's sources read, in any of its folders:
    getenv("X"), or Set("X")."""
    names = set()
    for where, _, files in sorted(os.walk(folder)):
        for name in sorted(files):
            if name.endswith(".cpp"):
                with open(os.path.join(where, name), encoding="utf-8") as f:
                    names.update(re.findall(r'\b(?:getenv|Set)\("([A-Z][A-Z0-9_]*)"\)', f.read()))
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="the build folder (CPackConfig.cmake)")
    parser.add_argument("--version", required=True)
    parser.add_argument("--exe", required=True, help="KVILLER.EXE as built")
    parser.add_argument("--readme", required=True, help="README.TXT as built")
    parser.add_argument("--maintainer", required=True, help="the maintainer the build was given")
    parser.add_argument("--appstream-id", required=True, help="the metainfo's id")
    parser.add_argument("--hardened", action="store_true",
                        help="the build has the hardening flags: hardening-check must pass")
    parser.add_argument("--sources", required=True, help="the front end's sources, for the variables it reads")
    args = parser.parse_args()
    for tool in ["cpack", "dpkg-deb", "dpkg-shlibdeps", "file", "lintian", "man", "readelf", "hardening-check",
                 "desktop-file-validate", "appstreamcli"]:
        if run(["sh", "-c", "command -v " + tool]).returncode != 0:
            print("FAIL: %s is not installed (tools/setup-debian.sh test installs it)" % tool)
            return 1
    with tempfile.TemporaryDirectory() as work:
        def checks():
            seen = {}
            deb = build_package(args, os.path.join(work, "out"))
            seen["package"] = "%s, %d bytes" % (os.path.basename(deb), os.path.getsize(deb))
            seen["files"] = check_files(deb, args.appstream_id)
            root = os.path.join(work, "root")
            must(["dpkg", "-x", deb, root])
            seen["control"] = check_control(deb, root, args.version, args.maintainer)
            seen["lintian"] = check_lintian(deb, args.hardened)
            seen["hardening"] = check_hardening(root, args.hardened)
            seen["desktop"] = check_desktop(root, args.appstream_id)
            seen["icons"] = check_icons(root)
            seen["copyright"] = check_copyright(root)
            seen["run"] = check_run(root, args.version, args.exe, args.readme)
            seen["dosbox"] = check_dosbox(root, work)
            seen["manual"] = check_manual(root, args.version, args.sources)
            return seen
        return run_checks(checks)


if __name__ == "__main__":
    sys.exit(main())
