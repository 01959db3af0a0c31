#!/usr/bin/env python3
"""Checks the DOS release archive as a DOS user gets it: an 8.3 name from
the version (KVILL100.ZIP), its five files in
8.3 upper case, the show and the card's measuring program as built, README.TXT, FILE_ID.DIZ and
LICENSE.TXT in code page 437 with CR LF line ends within their limits,
README.TXT's exit codes, licence and contact; its entries as zipinfo -v
shows them (made by MS-DOS, no Unix mode, the DOS archive attribute, the
texts flagged as text) and as Linux unzip unpacks them (readable by all);
that the archive maker makes the same bytes again from copies of its
inputs with other times and modes; and that it refuses texts that break
the limits."""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from check_main import CheckFailure, run_checks  # noqa: E402

NAMES = ["KVILLER.EXE", "CARDMEAS.EXE", "README.TXT", "FILE_ID.DIZ", "LICENSE.TXT"]
TEXTS = NAMES[2:]
# What the program ends with, as README.TXT must list them.
EXIT_CODES = {"0", "1", "255"}
NO_CARD = "Du lär ju ska ha ett GUS om du ska köra de hära.."
NO_386 = " Det här programmet kräver en 386 eller bättre. "


def dos_lines(name, data, max_columns, max_lines=None):
    """The text's lines, after checking its line ends, characters and size."""
    if not data.endswith(b"\r\n"):
        raise CheckFailure("%s does not end with CR LF" % name)
    if b"\r" in data.replace(b"\r\n", b"") or b"\n" in data.replace(b"\r\n", b""):
        raise CheckFailure("%s has a CR or LF that is not part of a CR LF" % name)
    if any(b < 0x20 and b not in (0x0D, 0x0A) for b in data) or b"\x7f" in data:
        raise CheckFailure("%s has control characters (a tab, a form feed, an end-of-file mark?)" % name)
    if any(b >= 0x80 for b in data):
        try:
            data.decode("utf-8")
        except UnicodeDecodeError:
            pass
        else:
            raise CheckFailure("%s is UTF-8, not code page 437" % name)
    lines = data.decode("cp437").split("\r\n")[:-1]
    for number, line in enumerate(lines, 1):
        if len(line) > max_columns:
            raise CheckFailure("%s line %d: %d columns, more than %d" % (name, number, len(line), max_columns))
    if max_lines is not None and len(lines) > max_lines:
        raise CheckFailure("%s: %d lines, more than %d" % (name, len(lines), max_lines))
    return lines


def section(lines, title):
    """The text under a README.TXT heading (underlined with dashes)."""
    start = lines.index(title) + 2
    end = next((i - 1 for i in range(start + 1, len(lines)) if re.fullmatch(r"-+", lines[i])), len(lines))
    return "\n".join(lines[start:end])


def bounded_run(command, **kwargs):
    """The command's result; it fails if the command takes longer than a minute."""
    try:
        return subprocess.run(command, capture_output=True, text=True, check=False, timeout=60, **kwargs)
    except subprocess.TimeoutExpired:
        raise CheckFailure("%s did not end within 60 s" % " ".join(command))


def check_entries(args, work):
    """The entries as zipinfo -v describes them, and as unzip unpacks them."""
    report = bounded_run(["zipinfo", "-v", args.archive], env=dict(os.environ, LC_ALL="C"))
    if report.returncode != 0:
        raise CheckFailure("zipinfo -v ended with %d: %s" % (report.returncode, report.stderr.strip()))
    entries = re.split(r"^Central directory entry #\d+:$", report.stdout, flags=re.M)[1:]
    if len(entries) != len(NAMES):
        raise CheckFailure("zipinfo -v lists %d entries" % len(entries))
    for name, entry in zip(NAMES, entries):
        fields = dict((key.strip(), value.strip()) for key, value in
                      re.findall(r"^  ([a-zA-Z][^:\n]*?):\s+(.*)$", entry, re.M))
        wanted = {"file system or operating system of origin": "MS-DOS, OS/2 or NT FAT",
                  "apparent file type": "text" if name in TEXTS else "binary",
                  "non-MSDOS external file attributes": "000000 hex",
                  "MS-DOS file attributes (20 hex)": "arc"}
        for key, value in wanted.items():
            if fields.get(key) != value:
                raise CheckFailure("zipinfo -v: %s: %s is %r, not %r" % (name, key, fields.get(key), value))
        if "Unix file attributes" in entry:
            raise CheckFailure("zipinfo -v: %s has Unix file attributes" % name)
    folder = os.path.join(work, "unzipped")
    unpacked = bounded_run(["sh", "-c", 'umask 022 && unzip -q "$0" -d "$1"', args.archive, folder])
    if unpacked.returncode != 0:
        raise CheckFailure("unzip ended with %d: %s" % (unpacked.returncode, unpacked.stderr.strip()))
    modes = {name: os.stat(os.path.join(folder, name)).st_mode & 0o777 for name in NAMES}
    unreadable = {name: "%o" % mode for name, mode in modes.items() if mode & 0o444 != 0o444}
    if unreadable:
        raise CheckFailure("unzip (umask 022) unpacked files not readable by all: %s" % unreadable)
    return "made by MS-DOS, attribute arc, %d texts; unzipped %s" % (
        len(TEXTS), ", ".join("%s %o" % item for item in modes.items()))


def archive_name(version):
    """The 8.3 name: KVILLERB cut to leave room for the version's digits."""
    digits = version.replace(".", "")
    return "KVILLERB"[:8 - len(digits)] + digits + ".ZIP"


def check_memory(exe, text):
    """The memory DOS gives the program (its PSP, the load image and the
    header's minimum allocation) fits in what README.TXT asks to be free."""
    stated = re.search(r"(\d+) KB of free conventional memory", text)
    if stated is None:
        raise CheckFailure("README.TXT never says how much free conventional memory the show needs")
    last_page, pages, _, header_paragraphs, minimum_paragraphs = struct.unpack_from("<5H", exe, 2)
    image = pages * 512 - (512 - last_page if last_page else 0) - header_paragraphs * 16
    needed = 256 + image + minimum_paragraphs * 16
    if needed > int(stated.group(1)) * 1024:
        raise CheckFailure("KVILLER.EXE needs %d bytes of memory; README.TXT says %s KB"
                           % (needed, stated.group(1)))
    return "%d bytes of %s KB" % (needed, stated.group(1))


def check_contents(args):
    with zipfile.ZipFile(args.archive) as archive:
        names = archive.namelist()
        if names != NAMES:
            raise CheckFailure("the archive holds %s, not %s" % (names, NAMES))
        for entry in archive.infolist():
            if not re.fullmatch(r"[A-Z0-9_]{1,8}\.[A-Z0-9_]{1,3}", entry.filename):
                raise CheckFailure("%s is not an 8.3 upper-case name" % entry.filename)
        files = {name: archive.read(name) for name in names}
    for name, path in (("KVILLER.EXE", args.exe), ("CARDMEAS.EXE", args.cardmeas)):
        with open(path, "rb") as f:
            if files[name] != f.read():
                raise CheckFailure("%s in the archive is not the one built" % name)
    readme = dos_lines("README.TXT", files["README.TXT"], 79)
    diz = dos_lines("FILE_ID.DIZ", files["FILE_ID.DIZ"], 45, 10)
    licence = dos_lines("LICENSE.TXT", files["LICENSE.TXT"], 79)
    text = "\n".join(readme)
    # What a user must learn from it, in the words the program itself uses.
    for needed in ["Version " + args.version, "386", "VGA", "GF1", "ULTRASND", NO_CARD, "KVILLER",
                   "Ctrl-Break", NO_386, "MIT licence", "LICENSE.TXT", "Contact: " + args.maintainer,
                   "CARDMEAS", "CARDMEAS.TXT", "cardmeas-report.py"]:
        if needed not in text:
            raise CheckFailure("README.TXT never says %r" % needed)
    codes = set(re.findall(r"^    (\d+) ", section(readme, "EXIT CODES"), re.M))
    if codes != EXIT_CODES:
        raise CheckFailure("README.TXT's exit codes are %s, not %s" % (sorted(codes), sorted(EXIT_CODES)))
    with open(args.licence, encoding="utf-8") as f:
        if licence != f.read().rstrip("\n").split("\n"):
            raise CheckFailure("LICENSE.TXT is not the project's LICENSE")
    # The first line is what a file list shows: the name, version and date.
    for needed in ["Kvillerbo", "v" + args.version, args.date]:
        if needed not in diz[0]:
            raise CheckFailure("FILE_ID.DIZ's first line %r never says %r" % (diz[0], needed))
    name = os.path.basename(args.archive)
    if name != archive_name(args.version):
        raise CheckFailure("the archive is named %s, not %s" % (name, archive_name(args.version)))
    return {"files": {name: len(data) for name, data in files.items()},
            "memory": check_memory(files["KVILLER.EXE"], text),
            "README.TXT": "%d lines, widest %d" % (len(readme), max(map(len, readme))),
            "FILE_ID.DIZ": "%d lines, widest %d" % (len(diz), max(map(len, diz)))}


def make(args, inputs, out, readme=None, diz=None):
    command = [sys.executable, args.make, "--exe", inputs["exe"], "--cardmeas", inputs["cardmeas"],
               "--readme", readme or inputs["readme"],
               "--diz", diz or inputs["diz"], "--licence", inputs["licence"], "--version", args.version,
               "--maintainer", args.maintainer, "--date", args.date, "--out", out]
    return bounded_run(command)


def copied_inputs(args, folder, stamp, mode):
    """The maker's inputs copied into folder, with the given time and mode."""
    os.makedirs(folder)
    inputs = {}
    for key in ("exe", "cardmeas", "readme", "diz", "licence"):
        path = os.path.join(folder, os.path.basename(getattr(args, key)))
        shutil.copyfile(getattr(args, key), path)
        os.chmod(path, mode)
        os.utime(path, (stamp, stamp))
        inputs[key] = path
    return inputs


def check_reproducible(args, work):
    with open(args.archive, "rb") as f:
        built = f.read()
    made = []
    for n, (stamp, mode) in enumerate([(1_000_000_000, 0o644), (1_700_000_000, 0o755)]):
        inputs = copied_inputs(args, os.path.join(work, "inputs-%d" % n), stamp, mode)
        out = os.path.join(work, "again-%d.zip" % n)
        result = make(args, inputs, out)
        if result.returncode != 0:
            raise CheckFailure("the maker failed: %s" % result.stderr.strip())
        with open(out, "rb") as f:
            made.append(f.read())
    if made[0] != made[1]:
        raise CheckFailure("two makes from inputs with other times and modes differ")
    if made[0] != built:
        raise CheckFailure("a make from copies of the inputs differs from the built archive")
    return "%d bytes, three times the same" % len(built)


# Texts the maker must refuse: (what, which text, its contents, a word of the error).
BAD_TEXTS = [
    ("an 80-column README line", "readme", "x" * 80 + "\n", "80 columns"),
    ("a README character outside code page 437", "readme", "5 \u20ac\n", "code page 437"),
    ("a tab in README", "readme", "a\tb\n", "tab"),
    ("a 46-column FILE_ID.DIZ line", "diz", "y" * 46 + "\n", "46 columns"),
    ("11 FILE_ID.DIZ lines", "diz", "line\n" * 11, "11 lines"),
    ("a misspelt placeholder", "diz", "v@KV_VERSON@\n", "placeholder"),
]


def check_refusals(args, work):
    inputs = {"exe": args.exe, "cardmeas": args.cardmeas, "readme": args.readme, "diz": args.diz,
              "licence": args.licence}
    for n, (what, which, text, error) in enumerate(BAD_TEXTS):
        source = os.path.join(work, "bad-%d.in" % n)
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        out = os.path.join(work, "bad-%d.zip" % n)
        result = make(args, inputs, out, **{which: source})
        if result.returncode == 0 or os.path.exists(out):
            raise CheckFailure("the maker took %s" % what)
        if error not in result.stderr:
            raise CheckFailure("for %s the maker said %r, not about %r" % (what, result.stderr.strip(), error))
    return "%d bad texts refused" % len(BAD_TEXTS)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--archive", required=True, help="the archive the build made")
    parser.add_argument("--make", required=True, help="the archive maker")
    parser.add_argument("--exe", required=True, help="KVILLER.EXE as built")
    parser.add_argument("--cardmeas", required=True, help="CARDMEAS.EXE as built")
    parser.add_argument("--readme", required=True, help="README.TXT's source")
    parser.add_argument("--diz", required=True, help="FILE_ID.DIZ's source")
    parser.add_argument("--licence", required=True, help="LICENSE, the project's licence")
    parser.add_argument("--version", required=True)
    parser.add_argument("--maintainer", required=True, help="the contact README.TXT names")
    parser.add_argument("--date", required=True)
    args = parser.parse_args()
    if not os.path.exists(args.archive):
        print("FAIL: %s is missing: build the project first" % args.archive)
        return 1
    with tempfile.TemporaryDirectory() as work:
        def checks():
            seen = check_contents(args)
            seen["entries"] = check_entries(args, work)
            seen["reproducible"] = check_reproducible(args, work)
            seen["refused"] = check_refusals(args, work)
            return seen
        return run_checks(checks)


if __name__ == "__main__":
    sys.exit(main())
