#!/usr/bin/env python3
"""Plants small faults in the sources, one at a time, and lists those that
no test catches: the program's (show/, console/, gus/, env/,
platform/dos/), the emulated PC's (emulator/) and the front end's
(platform/host/).

Each fault (a mutant) is one plausible slip: a comparison or arithmetic
operator changed, a constant one larger, a statement removed, two adjacent
calls swapped, a condition negated, a return value replaced. For each, the
tool rebuilds incrementally and runs the host tests with a timeout (quick
ones first, the slow ones only if those pass; a failure that does not
repeat runs everything again); a mutant that does not build is dropped. Everything happens in a temporary clone of the
repository with its own build folders, so the checkout is never written,
even if the tool is killed.

Mutants of platform/dos/ reach only the DOS program: they are listed as not
run unless --dos is given, which builds the DOS program and runs its DOSBox
tests too (one emulator at a time, and only for mutants the host tests
missed). The exception is the wait (busy_wait.cpp), which a host test
compiles too: its mutants run with the host tests.

Usage:
  tools/mutate.py                      # every mutant of every folder above
  tools/mutate.py --jobs 3             # three clones, each its own build
  tools/mutate.py --files gus/voice.cpp --list   # only show the mutants
  tools/mutate.py --files emulator/pc  # every source under a folder
  tools/mutate.py --sample 200         # 200 of them, drawn at random
  tools/mutate.py --dos                # platform/dos/ too, with DOSBox
  tools/mutate.py --retry REPORT       # the mutants a report lists, again
  tools/mutate.py --sanitize           # built with ASan and UBSan
The report (stdout, and --report FILE) names each survivor by file, line, column
and change.
"""

import argparse
import fcntl
import json
import os
import queue
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

PROGRAM_DIRS = ["show", "console", "gus", "env"]
# The emulated PC and the front end, which only the host tests reach.
HOST_DIRS = ["emulator", "platform/host"]
DOS_DIR = "platform/dos"
# Test tools built beside the DOS program, not part of it.
SKIPPED_DIRS = ["platform/dos/tools"]
# Files of platform/dos/ that a host test compiles as well.
HOST_TESTED_DOS_FILES = {"platform/dos/busy_wait.cpp"}


def dos_only(path):
    return path.startswith(DOS_DIR + "/") and path not in HOST_TESTED_DOS_FILES
SOURCE_SUFFIXES = (".cpp", ".h")


# ---------------------------------------------------------------- mutants

@dataclass
class Mutant:
    path: str                 # relative to the repository
    line: int                 # 1-based; the first line changed
    kind: str
    change: str               # what was done, for the report
    edits: dict = field(default_factory=dict)  # 0-based line -> new text
    outcome: str = ""
    detail: str = ""
    column: int = 0           # 1-based; the first character changed

    def label(self):
        return f"{self.path}:{self.line}:{self.column}: {self.kind}: {self.change}"


def code_mask(lines):
    """For each line, a list of booleans: True where the character is code
    (not inside a comment, a string or a character literal)."""
    masks = []
    in_block = False
    for text in lines:
        mask = [False] * len(text)
        i = 0
        while i < len(text):
            if in_block:
                if text.startswith("*/", i):
                    in_block = False
                    i += 2
                else:
                    i += 1
                continue
            if text.startswith("//", i):
                break
            if text.startswith("/*", i):
                in_block = True
                i += 2
                continue
            c = text[i]
            if c == "'" and digit_separator(text, i):
                mask[i] = True  # 1'000'000
                i += 1
                continue
            if c in "\"'":
                j = i + 1
                while j < len(text) and text[j] != c:
                    j += 2 if text[j] == "\\" else 1
                i = j + 1
                continue
            mask[i] = True
            i += 1
        masks.append(mask)
    return masks


def digit_separator(text, i):
    """A ' between the digits of a number (C++14), not a character literal."""
    start = i
    while start > 0 and (text[start - 1].isalnum() or text[start - 1] in "'_"):
        start -= 1
    return text[start:i][:1].isdigit() and i + 1 < len(text) and text[i + 1].isalnum()


def without_comment(text, mask):
    """The line up to a trailing // comment."""
    for i in range(len(text) - 1):
        if not mask[i] and text.startswith("//", i) and (i == 0 or mask[i - 1] or text[i - 1] == " "):
            inside_literal = text[:i].count('"') % 2 == 1
            if not inside_literal:
                return text[:i].rstrip()
    return text.rstrip()


def all_code(mask, start, end):
    return all(mask[start:end]) if end <= len(mask) else False


# Binary operators written with a blank on each side (the code is
# clang-formatted), so templates, includes and pointers are left alone.
OPERATOR_SWAPS = [
    ("==", ["!="]), ("!=", ["=="]),
    ("<", ["<="]), ("<=", ["<"]), (">", [">="]), (">=", [">"]),
    ("+", ["-"]), ("-", ["+"]), ("*", ["/"]), ("/", ["*"]), ("%", ["/"]),
    ("&&", ["||"]), ("||", ["&&"]),
    ("&", ["|"]), ("|", ["&"]), ("^", ["|"]),
    ("<<", [">>"]), (">>", ["<<"]),
    ("+=", ["-="]), ("-=", ["+="]),
]
OPERATOR_RE = re.compile(r"(?<=\s)(==|!=|<=|>=|<<|>>|&&|\|\||\+=|-=|<|>|\+|-|\*|/|%|&|\||\^)(?=\s)")
NUMBER_RE = re.compile(r"(?<![\w.'])(0[xX][0-9A-Fa-f']+|\d[\d']*)([uU]?[lL]{0,2})(?![\w.'])")
CONTROL_RE = re.compile(r"\b(if|while)\s*\(")
RETURN_RE = re.compile(r"\breturn\s+(.+);")
DECLARATION_START = re.compile(
    r"^(const|constexpr|static|inline|extern|typedef|using|template|namespace|struct|class|enum|"
    r"return|break|continue|case|default|else|do|#|\}|\{)\b|^(u?int\d+_t|bool|char|void|auto|"
    r"unsigned|CountedString|CountedText|CardAddress|VoiceNumber|Volume12|FarBytes|"
    r"EnvironmentView)\b")


def is_statement(stripped):
    """A line that is one whole statement doing something: a call, an
    assignment, an increment, or a one-line if/for/while with its body."""
    if not stripped.endswith(";") or stripped.count(";") != 1 and not stripped.startswith("for"):
        return False
    if re.match(r"^(if|for|while)\s*\(", stripped):
        return True
    if DECLARATION_START.match(stripped):
        return False
    if re.match(r"^[A-Za-z_][\w:<>, ]*?[&*]?\s+[&*]*[A-Za-z_]\w*(\[.*\])?\s*(=|;|\{|\()", stripped):
        return False  # a declaration: "Type name = ..."
    return bool(re.match(r"^(\(void\)|\+\+|--|\*?[A-Za-z_])", stripped))


def is_call_statement(stripped):
    return is_statement(stripped) and bool(re.match(r"^(\(void\)\s*)?[A-Za-z_][\w:]*\(.*\);$", stripped)) \
        and "=" not in stripped.split("(")[0]


def matching_paren(text, open_index):
    depth = 0
    for i in range(open_index, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def mutants_of(path, lines):
    masks = code_mask(lines)
    found = []

    def add(index, kind, change, new_text, extra=None):
        edits = {index: new_text}
        if extra:
            edits.update(extra)
        # The column of the first character changed, so that two mutants of
        # one line (two of its operators) have labels of their own.
        old = lines[index]
        column = next((i for i, (a, b) in enumerate(zip(old, new_text)) if a != b), min(len(old), len(new_text)))
        found.append(Mutant(path, index + 1, kind, change, edits, column=column + 1))

    for index, text in enumerate(lines):
        mask = masks[index]
        stripped = without_comment(text, mask).strip()
        if not stripped or stripped.startswith(("#", "//", "static_assert", "extern ")):
            continue
        if "MakeCounted(" in text:
            continue  # the messages: their text is checked as text
        if "MachineTrace(" in text:
            continue  # the host's trace lines; the DOS build ignores them

        for m in OPERATOR_RE.finditer(text):
            if not all_code(mask, m.start(), m.end()):
                continue
            op = m.group(1)
            if op in ("*", "&") and re.search(r"[\w)]\s*$", text[:m.start()]) is None:
                continue
            for new in dict(OPERATOR_SWAPS)[op]:
                add(index, "operator", f"'{op}' -> '{new}'", text[:m.start()] + new + text[m.end():])

        for m in NUMBER_RE.finditer(text):
            if not all_code(mask, m.start(), m.end()):
                continue
            before = text[:m.start()]
            if re.search(r"\[\s*$", before) and re.search(r"^\s*\]", text[m.end():]) and "=" in text[m.end():]:
                continue  # an array's declared size
            digits, suffix = m.group(1), m.group(2)
            plain = digits.replace("'", "")
            if plain.lower().startswith("0x"):
                new_digits = f"0x{int(plain, 16) + 1:0{len(plain) - 2}X}"
            elif len(plain) > 1 and plain.startswith("0"):
                new_digits = f"0{int(plain, 8) + 1:o}"  # octal, as a file mode
            else:
                new_digits = str(int(plain) + 1)
            add(index, "constant", f"{digits} -> {new_digits}",
                text[:m.start()] + new_digits + suffix + text[m.end():])

        for m in CONTROL_RE.finditer(text):
            if not all_code(mask, m.start(), m.end()):
                continue
            open_index = m.end() - 1
            close = matching_paren(text, open_index)
            if close < 0:
                continue
            condition = text[open_index + 1:close]
            add(index, "condition", f"{m.group(1)} ({condition}) -> {m.group(1)} (!({condition}))",
                text[:open_index + 1] + "!(" + condition + ")" + text[close:])

        m = RETURN_RE.search(text)
        if m and all_code(mask, m.start(), m.start() + 6):
            value = m.group(1).strip()
            replacements = {"true": ["false"], "false": ["true"]}.get(value)
            if replacements is None:
                # A value built in braces (a struct) or a named result becomes
                # the empty value of its type; any other becomes 0.
                replacements = [] if value in ("0", "{}") else ["{}"] if "{" in value or value == "result" else ["0"]
            for new in replacements:
                add(index, "return", f"return {value} -> return {new}",
                    text[:m.start(1)] + new + text[m.end(1):])

        if is_statement(stripped):
            indent = text[:len(text) - len(text.lstrip())]
            add(index, "removed", f"'{stripped}' removed",
                indent + ";" if stripped.startswith(("if", "for", "while")) else indent + "(void)0;")

        if is_call_statement(stripped) and index + 1 < len(lines):
            same_indent = (len(text) - len(text.lstrip())) == (len(lines[index + 1]) - len(lines[index + 1].lstrip()))
            following = without_comment(lines[index + 1], masks[index + 1]).strip()
            if same_indent and is_call_statement(following) and following != stripped \
                    and "MachineTrace(" not in following:
                add(index, "swapped", f"'{stripped}' <-> '{following}'", lines[index + 1],
                    {index + 1: text})
    return found


def collect(root, paths):
    result = []
    for rel in paths:
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            lines = f.read().split("\n")
        result.extend(mutants_of(rel, lines))
    return result


def source_files(root, tops):
    """The sources under the given folders (or the files themselves)."""
    files = []
    for top in tops:
        if os.path.isfile(os.path.join(root, top)):
            files.append(os.path.normpath(top))
            continue
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            if os.path.relpath(dirpath, root) in SKIPPED_DIRS:
                continue
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    files.append(os.path.relpath(os.path.join(dirpath, name), root))
    return sorted(set(files))


# ---------------------------------------------------------------- running

RUNNING = set()
RUNNING_LOCK = threading.Lock()


def kill_group(p):
    try:
        os.killpg(p.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def run(command, cwd, timeout):
    """Runs a command in its own process group; returns (code, output),
    code None on timeout (the whole group is killed)."""
    with subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, errors="replace", start_new_session=True) as p:
        with RUNNING_LOCK:
            RUNNING.add(p)
        try:
            out, _ = p.communicate(timeout=timeout)
            return p.returncode, out
        except subprocess.TimeoutExpired:
            kill_group(p)
            out, _ = p.communicate()
            return None, out
        finally:
            with RUNNING_LOCK:
                RUNNING.discard(p)


# A mutant of the front end can write where no test meant it to: one that
# stops following symlinks, run as root, renames its WAV over /dev/stdout.
# As root, the tests therefore run in a mount namespace of their own in
# which /dev is read-only (its devices still read and write; /dev/shm and
# /dev/pts stay as they are), so no mutant can replace or remove an entry
# of it. Elsewhere the file permissions keep /dev as it is. (Not a PID
# namespace as well: in one, the front end's Ctrl-Z tests no longer stop.)
DEV_GUARD = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             'mount --rbind /dev /dev && mount -o remount,bind,ro /dev && exec "$@"', "guard"]


def guarded(command):
    return DEV_GUARD + command if os.geteuid() == 0 else command


def check_guard():
    """The guard works here (as root), or the tool refuses to run."""
    if os.geteuid() != 0:
        return
    probe = subprocess.run(guarded(["sh", "-c", "! ln -s /proc/self/fd/1 /dev/.kv-mutate-probe 2>/dev/null"]),
                           capture_output=True, text=True)
    if probe.returncode != 0:
        if os.path.lexists("/dev/.kv-mutate-probe"):
            os.remove("/dev/.kv-mutate-probe")
        raise SystemExit("mutate.py: as root the tests run with /dev read-only (unshare --mount), "
                         "which this machine refuses; run the tool as another user")


class Worker:
    def __init__(self, number, scratch, repo, commit, args):
        self.number = number
        self.src = os.path.join(scratch, f"src{number}")
        self.build = os.path.join(scratch, f"build{number}")
        self.args = args
        self.slow_tests = []
        self.test_targets = []
        subprocess.run(["git", "clone", "--quiet", "--shared", "--no-checkout", repo, self.src], check=True)
        subprocess.run(["git", "-C", self.src, "checkout", "--quiet", "--detach", commit], check=True)
        # A mutant that only draws a warning is still a fault to try: the
        # clone's freestanding and DOS compiles do without -Werror.
        flags = os.path.join(self.src, "cmake", "Freestanding.cmake")
        if os.path.exists(flags):
            with open(flags) as f:
                text = f.read()
            with open(flags, "w") as f:
                f.write(re.sub(r"\s-Werror\b", "", text))

    def configure(self):
        # The web page's browser runs are left out: each is a whole show at
        # real speed over a second build of the program (preset web).
        cache = ["-DCMAKE_BUILD_TYPE=Release", "-DKV_WERROR=OFF", "-DKV_BENCH=OFF", "-DKV_WEB=OFF",
                 f"-DKV_DOS={'ON' if self.args.dos else 'OFF'}"]
        if self.args.sanitize:
            flags = "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
            cache += [f"-DCMAKE_CXX_FLAGS={flags}", f"-DCMAKE_C_FLAGS={flags}",
                      "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined", "-DKV_SANITIZE=ON"]
        code, out = run(["cmake", "-S", self.src, "-B", self.build, "-G", "Ninja", *cache], self.src, 600)
        if code != 0:
            raise RuntimeError(f"configure failed:\n{out}")

    def build_tree(self, timeout):
        # After the first full build only what the tests run is rebuilt.
        targets = ["--target", *self.test_targets] if self.test_targets else []
        return run(["cmake", "--build", self.build, *targets, "--", f"-j{self.args.build_jobs}"], self.src, timeout)

    def learn_test_targets(self):
        """The executables the tests run, by target name (the DOS tests need
        the whole build)."""
        if self.args.dos:
            return
        code, out = run(["ctest", "--test-dir", self.build, "--show-only=json-v1"], self.src, 120)
        if code != 0:
            return
        names = set()
        for test in json.loads(out).get("tests", []):
            for word in test.get("command", []):
                if word.startswith(self.build + os.sep) and os.access(word, os.X_OK) and os.path.isfile(word):
                    names.add(os.path.basename(word))
        self.test_targets = sorted(names)

    def ctest(self, extra, timeout):
        return run(guarded(["ctest", "--test-dir", self.build, "--stop-on-failure", "-j", str(self.args.test_jobs),
                    "--timeout", str(self.args.test_timeout), *extra]), self.src, timeout)

    def host_tests(self):
        """Quick tests first, the slow ones only if those pass."""
        quick = ["-LE", "dos"]
        if self.slow_tests:
            names = "|".join(re.escape(n) for n in self.slow_tests)
            code, out = self.ctest(quick + ["-E", f"^({names})$"], self.args.timeout)
            if code != 0:
                return code, out
            return self.ctest(quick + ["-R", f"^({names})$"], self.args.timeout)
        return self.ctest(quick, self.args.timeout)

    def dos_tests(self, lock_path):
        with open(lock_path, "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)  # one emulator at a time across the clones
            return run(guarded(["ctest", "--test-dir", self.build, "--stop-on-failure", "-L", "dos",
                                "--timeout", "300"]), self.src, 1800)

    def learn_slow_tests(self):
        """After the baseline run: the tests that took longer than a second."""
        cost = os.path.join(self.build, "Testing", "Temporary", "CTestCostData.txt")
        slow = []
        if os.path.exists(cost):
            with open(cost) as f:
                for line in f:
                    parts = line.split()
                    if len(parts) == 3:
                        try:
                            if float(parts[2]) > 1.0:
                                slow.append(parts[0])
                        except ValueError:
                            pass
        self.slow_tests = slow

    def try_mutant(self, mutant, lock_path):
        path = os.path.join(self.src, mutant.path)
        with open(path, encoding="utf-8") as f:
            original = f.read()
        lines = original.split("\n")
        for index, text in mutant.edits.items():
            lines[index] = text
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        try:
            code, out = self.build_tree(self.args.timeout)
            if code != 0:
                mutant.outcome = "not built"
                return
            if dos_only(mutant.path):
                self.dos_outcome(mutant, lock_path)
                return
            flaked = []
            for _ in range(2):
                code, out = self.host_tests()
                if code is None:
                    mutant.outcome, mutant.detail = "caught", "timed out"
                    return
                if code == 0:
                    break
                failed = re.findall(r"\d+ - (\S+) \(", out)
                # A test that fails again is a catch; one that passes when run
                # again (a timing test under load) is not, and everything runs
                # once more.
                if not failed:
                    mutant.outcome = "caught"
                    return
                names = "|".join(re.escape(n) for n in failed)
                rerun, _ = self.ctest(["-R", f"^({names})$"], self.args.timeout)
                if rerun != 0:
                    mutant.outcome, mutant.detail = "caught", " ".join(failed[:3])
                    return
                flaked += failed
            if code != 0:
                mutant.outcome, mutant.detail = "flaky", "failed, passed again: " + " ".join(flaked[:3])
                return
            if flaked:
                mutant.detail = "passed on a second run; flaked once: " + " ".join(flaked[:3])
            if self.args.dos:
                self.dos_outcome(mutant, lock_path)
                return
            mutant.outcome = "survived"
        finally:
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)

    def dos_outcome(self, mutant, lock_path):
        code, out = self.dos_tests(lock_path)
        if code == 0:
            mutant.outcome = "survived"
        else:
            failed = re.findall(r"\d+ - (\S+) \(", out)
            mutant.outcome, mutant.detail = "caught", "DOS: " + (" ".join(failed[:3]) or "timed out")


# ---------------------------------------------------------------- report

def report(mutants, not_run, started, out):
    def section(title, items):
        out.write(f"\n{title} ({len(items)})\n")
        for m in items:
            out.write(f"  {m.label()}" + (f"  [{m.detail}]" if m.detail else "") + "\n")

    def by(outcome):
        return sorted((m for m in mutants if m.outcome == outcome), key=lambda m: (m.path, m.line))
    out.write(f"mutants made: {len(mutants) + len(not_run)}; tried: {len(mutants)}; "
              f"caught: {len(by('caught'))}; survived: {len(by('survived'))}; "
              f"flaky: {len(by('flaky'))}; not built: {len(by('not built'))}; "
              f"not run: {len(not_run) + len(by(''))}; "
              f"{(time.time() - started) / 60:.1f} min\n")
    section("survived: no test caught these", by("survived"))
    section("flaky: each failing test passed when run again", by("flaky"))
    section("not run: DOS machine layer (use --dos)", sorted(not_run, key=lambda m: (m.path, m.line)))
    section("not run: stopped before their turn", by(""))
    out.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", nargs="*", help="sources or folders to mutate, relative to the "
                        "repository (default: show/, console/, gus/, env/, platform/dos/, emulator/ "
                        "and platform/host/)")
    parser.add_argument("--sample", type=int, help="only this many of the mutants, drawn at random "
                        "(the same ones for the same sources)")
    parser.add_argument("--lines", help="only mutants on these lines, e.g. 40-60")
    parser.add_argument("--kinds", help="only these kinds, comma-separated: "
                        "operator,constant,condition,return,removed,swapped")
    parser.add_argument("--dos", action="store_true", help="run the DOSBox tests too (slow)")
    parser.add_argument("--sanitize", action="store_true",
                        help="build with AddressSanitizer and UndefinedBehaviorSanitizer, as ./test's sanitize build")
    parser.add_argument("--jobs", type=int, default=1, help="clones working side by side")
    parser.add_argument("--test-jobs", type=int, default=4, help="ctest -j in each clone")
    parser.add_argument("--build-jobs", type=int, default=4, help="ninja -j in each clone")
    parser.add_argument("--timeout", type=int, default=300, help="seconds for one build or test run")
    parser.add_argument("--test-timeout", type=int, default=60, help="seconds for one test")
    parser.add_argument("--retry", help="only the mutants a report (--report) lists")
    parser.add_argument("--list", action="store_true", help="list the mutants and stop")
    parser.add_argument("--report", help="also write the report to this file")
    parser.add_argument("--keep", action="store_true", help="keep the temporary clones")
    args = parser.parse_args()

    repo = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True,
                          check=True).stdout.strip()
    # The committed tree with any uncommitted changes, as a commit object
    # that touches neither the index nor the working tree.
    commit = subprocess.run(["git", "-C", repo, "stash", "create"], capture_output=True, text=True,
                            check=True).stdout.strip() or "HEAD"
    commit = subprocess.run(["git", "-C", repo, "rev-parse", commit], capture_output=True, text=True,
                            check=True).stdout.strip()

    files = source_files(repo, args.files or PROGRAM_DIRS + [DOS_DIR] + HOST_DIRS)
    mutants = collect(repo, files)
    if args.lines:
        first, _, last = args.lines.partition("-")
        mutants = [m for m in mutants if int(first) <= m.line <= int(last or first)]
    if args.retry:
        with open(args.retry) as f:
            wanted = {line.strip().split("  [")[0] for line in f if line.startswith("  ")}
        # A report written before labels had columns names each mutant of
        # its line.
        mutants = [m for m in mutants
                   if m.label() in wanted or f"{m.path}:{m.line}: {m.kind}: {m.change}" in wanted]
    if args.kinds:
        kinds = set(args.kinds.split(","))
        mutants = [m for m in mutants if m.kind in kinds]
    # Spread over the files, so a run cut short has still tried each.
    random.Random(0).shuffle(mutants)
    not_run = [m for m in mutants if dos_only(m.path) and not args.dos]
    mutants = [m for m in mutants if m not in not_run]
    if args.sample is not None:
        mutants = mutants[:args.sample]
    for m in not_run:
        m.outcome = "not run"
    if args.list:
        for m in mutants + not_run:
            print(m.label())
        print(f"{len(mutants) + len(not_run)} mutants")
        return 0

    check_guard()
    started = time.time()
    scratch = tempfile.mkdtemp(prefix="kv-mutate-")
    stopping = threading.Event()

    def on_signal(signum, _frame):
        stopping.set()
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, on_signal)
    lock_path = os.path.join(scratch, "emulator.lock")
    print(f"commit {commit[:12]}, {len(mutants)} mutants to try, {len(not_run)} not run; work in {scratch}",
          flush=True)
    try:
        workers = [Worker(n, scratch, repo, commit, args) for n in range(args.jobs)]
        failures = []

        def first_build(w):
            try:
                w.configure()
            except RuntimeError as e:
                failures.append(str(e))
                return
            code, out = w.build_tree(1800)
            if code != 0:
                failures.append(out[-3000:])
                return
            w.learn_test_targets()

        builders = [threading.Thread(target=first_build, args=(w,)) for w in workers]
        for t in builders:
            t.start()
        for t in builders:
            t.join()
        if failures:
            raise RuntimeError(f"the unchanged tree does not build:\n{failures[0]}")
        code, out = workers[0].ctest(["-LE", "dos"], 1800)
        if code != 0:
            raise RuntimeError(f"the unchanged tree fails its host tests:\n{out[-3000:]}")
        workers[0].learn_slow_tests()
        if args.dos:
            code, out = workers[0].dos_tests(lock_path)
            if code != 0:
                raise RuntimeError(f"the unchanged tree fails its DOS tests:\n{out[-3000:]}")
        for w in workers[1:]:
            w.slow_tests = workers[0].slow_tests

        todo = queue.Queue()
        for m in mutants:
            todo.put(m)
        done = [0]
        done_lock = threading.Lock()

        def work(worker):
            while not stopping.is_set():
                try:
                    m = todo.get_nowait()
                except queue.Empty:
                    return
                began = time.time()
                worker.try_mutant(m, lock_path)
                with done_lock:
                    done[0] += 1
                    print(f"[{done[0]}/{len(mutants)} {time.time() - began:4.0f}s] {m.outcome:9} {m.label()}"
                          + (f"  [{m.detail}]" if m.detail else ""), flush=True)

        threads = [threading.Thread(target=work, args=(w,), daemon=True) for w in workers]
        for t in threads:
            t.start()
        while any(t.is_alive() for t in threads):
            for t in threads:
                t.join(timeout=0.5)
    except KeyboardInterrupt:
        stopping.set()
        print("stopped", file=sys.stderr)
    finally:
        stopping.set()
        with RUNNING_LOCK:
            for p in list(RUNNING):
                kill_group(p)
        report(mutants, not_run, started, sys.stdout)
        if args.report:
            with open(args.report, "w") as f:
                report(mutants, not_run, started, f)
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
