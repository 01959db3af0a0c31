#!/usr/bin/env python3
"""Builds the releases twice by the package preset, in two build folders of
different names and depths, under two umasks, locales and time zones (the
second build's umask 077, which leaves every new file and folder private),
and compares the two Debian packages, the
two DOS archives and the two FreeDOS packages byte for byte (on a difference it names the members and
files that differ); then checks the first package as the package test
does, as a hardened build (hardening-check, lintian --pedantic with no
tag)."""

import argparse
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from check_main import CheckFailure, run_checks  # noqa: E402

BUILD_TIMEOUT_S = 900


def must(command, **kwargs):
    try:
        result = subprocess.run(command, capture_output=True, text=True, check=False, timeout=BUILD_TIMEOUT_S,
                                **kwargs)
    except subprocess.TimeoutExpired:
        raise CheckFailure("%s did not end within %d s" % (" ".join(command), BUILD_TIMEOUT_S))
    if result.returncode != 0:
        raise CheckFailure("%s ended with %d:\n%s%s" % (" ".join(command), result.returncode,
                                                        result.stdout[-4000:], result.stderr[-4000:]))
    return result.stdout


# The two builds' surroundings: folder (under --work), umask, locale and
# time zone. Kiritimati is 14 hours ahead of UTC, so a date taken from the
# clock instead of the release date differs from the first build's on most
# of the day.
BUILDS = [("first", 0o022, "C", "UTC"),
          (os.path.join("elsewhere", "one", "level", "deeper", "second-build"), 0o077, "C.UTF-8",
           "Pacific/Kiritimati")]


def build(source, folder, maintainer, jobs, umask, locale, zone):
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
    env.update(LANG=locale, LC_ALL=locale, TZ=zone)
    must(["cmake", "--preset", "package", "-B", folder, "-DKV_MAINTAINER=" + maintainer], cwd=source, env=env,
         umask=umask)
    must(["cmake", "--build", folder, "--target", "package", "-j", str(jobs)], cwd=source, env=env, umask=umask)


def ar_members(path):
    """The members of an ar archive (a .deb): name to bytes."""
    with open(path, "rb") as f:
        data = f.read()
    members, pos = {}, 8
    while pos < len(data):
        name, size = data[pos:pos + 16].decode().strip().rstrip("/"), int(data[pos + 48:pos + 58])
        members[name] = data[pos + 60:pos + 60 + size]
        pos += 60 + size + (size & 1)
    return members


def tar_entries(data):
    """A tar member's entries: name to (mode, mtime, a digest of the contents)."""
    entries = {}
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        for entry in tar:
            contents = tar.extractfile(entry).read() if entry.isfile() else entry.linkname.encode()
            entries[entry.name] = (oct(entry.mode), entry.mtime, hashlib.sha256(contents).hexdigest()[:16])
    return entries


def differences(first, second):
    """What differs between two packages, member by member and file by file."""
    a, b = ar_members(first), ar_members(second)
    found = []
    for name in sorted(set(a) | set(b)):
        if a.get(name) == b.get(name):
            continue
        if name.endswith((".tar.gz", ".tar.xz", ".tar.zst", ".tar")) and name in a and name in b:
            ta, tb = tar_entries(a[name]), tar_entries(b[name])
            files = [f for f in sorted(set(ta) | set(tb)) if ta.get(f) != tb.get(f)]
            found.append("%s: %s" % (name, ", ".join("%s %s / %s" % (f, ta.get(f), tb.get(f)) for f in files)
                                     or "the same files, other bytes"))
        else:
            found.append(name)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True, help="the checkout")
    parser.add_argument("--work", required=True, help="a folder for the two builds (emptied first)")
    parser.add_argument("--version", required=True)
    parser.add_argument("--maintainer", required=True)
    parser.add_argument("--appstream-id", required=True)
    parser.add_argument("--dos-archive", required=True, help="the DOS archive's name (8.3)")
    parser.add_argument("--jobs", type=int, default=6)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    folders = [os.path.join(args.work, folder) for folder, _, _, _ in BUILDS]
    deb = "release/kvillerbo_%s_amd64.deb" % args.version
    archives = ["release/" + args.dos_archive, "release/KVILLERB.ZIP"]

    def checks():
        for folder, (_, umask, locale, zone) in zip(folders, BUILDS):
            build(args.source, folder, args.maintainer, args.jobs, umask, locale, zone)
        debs = [os.path.join(folder, deb) for folder in folders]
        found = differences(*debs)
        if found:
            raise CheckFailure("the two packages differ: %s" % "; ".join(found))
        sizes = []
        for archive in archives:
            zips = []
            for folder in folders:
                with open(os.path.join(folder, archive), "rb") as f:
                    zips.append(f.read())
            if zips[0] != zips[1]:
                raise CheckFailure("the two builds' %s differ" % os.path.basename(archive))
            sizes.append("%s, %d bytes" % (os.path.basename(archive), len(zips[0])))
        first = folders[0]
        try:
            check = subprocess.run(
                [sys.executable, os.path.join(HERE, "check_debian_package.py"), "--build", first,
                 "--version", args.version, "--exe", os.path.join(first, "platform/dos/KVILLER.EXE"),
                 "--readme", os.path.join(first, "release/dos/README.TXT"),
                 "--sources", os.path.join(args.source, "platform/host/frontend"), "--maintainer", args.maintainer,
                 "--appstream-id", args.appstream_id, "--hardened"],
                capture_output=True, text=True, check=False, timeout=BUILD_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            raise CheckFailure("the hardened package's checks did not end within %d s" % BUILD_TIMEOUT_S)
        print(check.stdout, end="")
        if check.returncode != 0:
            raise CheckFailure("the hardened package fails its checks:\n%s" % check.stderr)
        seen = {"reproducible": "%s, %d bytes, %s, the same from both builds (%s)"
                % (os.path.basename(deb), os.path.getsize(debs[0]), ", ".join(sizes),
                   "; ".join("umask %03o, %s, TZ %s" % b[1:] for b in BUILDS))}
        shutil.rmtree(args.work, ignore_errors=True)
        return seen
    return run_checks(checks)


if __name__ == "__main__":
    sys.exit(main())
