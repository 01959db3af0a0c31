#!/usr/bin/env python3
"""Builds the Debian source package as an archive would, and checks it:
debian/ agrees with the project (the upstream version, the maintainer,
the copyright file as release/debian/copyright.in gives it), then
tools/make-source-package.sh --build makes the orig tarball by git archive
and runs dpkg-buildpackage with no network; the host tests must have run
in dh_auto_test; lintian --pedantic on the .changes (source and binary)
gives no tag but those a first upload of a project without a public home
cannot avoid; the autopkgtests of debian/tests/control run against the
built package unpacked (as autopkgtest runs them, from the source tree)."""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from check_main import CheckFailure, run_checks  # noqa: E402

BUILD_TIMEOUT_S = 2100
# The tags lintian may give: the first upload closes no ITP bug (none is
# filed for a project that has not been published), and what needs the
# project's public home (Homepage, debian/watch, debian/upstream/metadata).
FIRST_UPLOAD_TAGS = {"initial-upload-closes-no-bugs", "no-homepage-field", "debian-watch-file-is-missing",
                     "upstream-metadata-file-is-missing"}


def run(command, timeout=120, **kwargs):
    try:
        return subprocess.run(command, capture_output=True, text=True, check=False, timeout=timeout, **kwargs)
    except subprocess.TimeoutExpired:
        raise CheckFailure("%s did not end within %d s" % (" ".join(command), timeout))


def must(command, timeout=120, **kwargs):
    result = run(command, timeout, **kwargs)
    if result.returncode != 0:
        raise CheckFailure("%s ended with %d:\n%s%s" % (" ".join(command), result.returncode,
                                                        result.stdout[-6000:], result.stderr[-6000:]))
    return result.stdout


def check_debian_folder(source, version):
    """debian/ says what the project says."""
    changelog = must(["dpkg-parsechangelog", "-l", os.path.join(source, "debian/changelog")])
    fields = dict(re.findall(r"^([A-Za-z-]+): (.*)$", changelog, re.M))
    if not fields["Version"].startswith(version + "-"):
        raise CheckFailure("debian/changelog's version %s is not a Debian revision of %s"
                           % (fields["Version"], version))
    with open(os.path.join(source, "debian/control"), encoding="utf-8") as f:
        maintainer = re.search(r"^Maintainer: (.*)$", f.read(), re.M).group(1)
    if fields["Maintainer"] != maintainer:
        raise CheckFailure("debian/changelog is signed by %s, the Maintainer is %s"
                           % (fields["Maintainer"], maintainer))
    with tempfile.TemporaryDirectory() as work:
        rendered = os.path.join(work, "copyright")
        must([sys.executable, os.path.join(source, "release/debian_doc.py"),
              "--source", os.path.join(source, "release/debian/copyright.in"), "--out", rendered,
              "--version", version, "--date", "2000-01-01", "--maintainer", maintainer,
              "--licence", "EXPAT=" + os.path.join(source, "LICENSE"),
              "--licence", "OFL=" + os.path.join(source, "release/notices/LICENSE-terminus-font.txt")])
        with open(rendered, encoding="utf-8") as f:
            rendered = f.read()
    with open(os.path.join(source, "debian/copyright"), encoding="utf-8") as f:
        if f.read() != rendered:
            raise CheckFailure("debian/copyright is not release/debian/copyright.in for %s" % maintainer)
    return fields["Version"], maintainer


def commit_of_working_tree(source):
    """A commit of the working tree's tracked files (HEAD when nothing is changed)."""
    stash = must(["git", "-C", source, "stash", "create"]).strip()
    return stash or must(["git", "-C", source, "rev-parse", "HEAD"]).strip()


def check_lintian(changes):
    result = run(["lintian", "--pedantic", "--display-info", "--display-experimental", "--tag-display-limit", "0",
                  changes], timeout=600)
    tags = sorted({line for line in result.stdout.splitlines() if re.match(r"[EWIPXO]: ", line)})
    unexpected = [line for line in tags if line.split(": ", 2)[2].split()[0] not in FIRST_UPLOAD_TAGS]
    if unexpected or result.returncode != 0:
        raise CheckFailure("lintian ended with %d; tags beyond a first upload's:\n%s\n%s"
                           % (result.returncode, "\n".join(unexpected), result.stderr[-2000:]))
    return tags


def run_autopkgtests(tree, deb, work):
    """Each test of debian/tests/control, run from the source tree with the
    built package's programs first on the path."""
    with open(os.path.join(tree, "debian/tests/control"), encoding="utf-8") as f:
        stanzas = [dict(re.findall(r"^([A-Za-z-]+): (.*)$", s, re.M)) for s in f.read().split("\n\n") if s.strip()]
    root = os.path.join(work, "installed")
    must(["dpkg", "-x", deb, root])
    env = dict(os.environ, PATH=os.path.join(root, "usr/bin") + os.pathsep + os.environ["PATH"],
               AUTOPKGTEST_TMP=os.path.join(work, "autopkgtest-tmp"))
    os.makedirs(env["AUTOPKGTEST_TMP"], exist_ok=True)
    seen = {}
    for stanza in stanzas:
        for name in stanza["Tests"].split():
            result = run([os.path.join(tree, "debian/tests", name)], cwd=tree, env=env, stdin=subprocess.DEVNULL)
            if result.returncode != 0 or ("allow-stderr" not in stanza.get("Restrictions", "")
                                          and result.stderr.strip()):
                raise CheckFailure("the autopkgtest %s ended with %d:\n%s%s" % (name, result.returncode,
                                                                               result.stdout, result.stderr))
            seen[name] = result.stdout.strip().splitlines()[-1]
    if not seen:
        raise CheckFailure("debian/tests/control names no test")
    return seen


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True, help="the checkout (a git work tree)")
    parser.add_argument("--work", required=True, help="a folder for the build (emptied first)")
    parser.add_argument("--version", required=True, help="the upstream version")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    for tool in ["git", "dpkg-buildpackage", "dpkg-parsechangelog", "dh", "lintian", "unshare", "xz"]:
        if run(["sh", "-c", "command -v " + tool]).returncode != 0:
            print("FAIL: %s is not installed (tools/setup-debian.sh test installs it)" % tool)
            return 1

    def checks():
        seen = {}
        debian_version, seen["maintainer"] = check_debian_folder(args.source, args.version)
        commit = commit_of_working_tree(args.source)
        log = must([os.path.join(args.source, "tools/make-source-package.sh"), "--build", args.work, commit],
                   timeout=BUILD_TIMEOUT_S, env=dict(os.environ, KV_JOBS=str(args.jobs)))
        upstream = debian_version.split("-")[0]
        files = sorted(os.path.basename(p) for p in glob.glob(os.path.join(args.work, "*.*")))
        wanted = ["kvillerbo_%s.orig.tar.xz" % upstream, "kvillerbo_%s.debian.tar.xz" % debian_version,
                  "kvillerbo_%s.dsc" % debian_version, "kvillerbo_%s_amd64.changes" % debian_version,
                  "kvillerbo_%s_amd64.deb" % debian_version]
        if [f for f in wanted if f not in files]:
            raise CheckFailure("the build made %s, not all of %s" % (files, wanted))
        seen["made"] = files
        ran = re.findall(r"(\d+)% tests passed, (\d+) tests failed out of (\d+)", log)
        if not ran or ran[-1][1] != "0" or int(ran[-1][2]) < 100:
            raise CheckFailure("dh_auto_test ran no host tests (%s)" % ran)
        seen["dh_auto_test"] = "%s host tests passed" % ran[-1][2]
        seen["lintian"] = check_lintian(os.path.join(args.work, wanted[3]))
        tree = os.path.join(args.work, "kvillerbo-" + upstream)
        seen["autopkgtest"] = run_autopkgtests(tree, os.path.join(args.work, wanted[4]), args.work)
        # The packages stay; the unpacked tree with its build (some 300 MB) goes.
        shutil.rmtree(tree, ignore_errors=True)
        shutil.rmtree(os.path.join(args.work, "installed"), ignore_errors=True)
        return seen
    return run_checks(checks)


if __name__ == "__main__":
    sys.exit(main())
