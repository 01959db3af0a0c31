#!/bin/bash
# Makes the Debian source package of kvillerbo in a folder: the orig
# tarball from `git archive` (the tree without debian/), unpacked with
# debian/ beside it, then dpkg-source -b; with --build, dpkg-buildpackage
# builds the binary package too, with no network at all (unshare -n).
# Usage: tools/make-source-package.sh [--build] OUT [COMMIT]
#   OUT     the folder the packages go to (emptied first)
#   COMMIT  what to package (default HEAD; `git stash create` gives one of
#           the working tree's changes)
# Needs dpkg-dev and xz-utils; --build needs debian/control's Build-Depends
# (tools/setup-debian.sh package installs them) and unshare (util-linux).
set -euo pipefail

build=no
if [[ "${1:-}" == --build ]]; then build=yes; shift; fi
[[ $# -ge 1 && $# -le 2 ]] || { echo "usage: $0 [--build] OUT [COMMIT]" >&2; exit 2; }
out="$1"
commit="${2:-HEAD}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The upstream version is project()'s; debian/changelog's must start with it.
upstream="$(git -C "$root" show "$commit:CMakeLists.txt" |
            sed -n 's/^project(kvillerbo VERSION \([0-9.]*\) .*/\1/p')"
debian="$(git -C "$root" show "$commit:debian/changelog" | head -1 | sed -n 's/^kvillerbo (\([^)]*\)).*/\1/p')"
if [[ -z "$upstream" || "${debian%-*}" != "$upstream" ]]; then
  echo "make-source-package: debian/changelog's version $debian is not of $upstream" >&2
  exit 1
fi

rm -rf "$out"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
tree="$out/kvillerbo-$upstream"
# The tarball's bytes follow from the commit alone: git archive dates every
# entry by the commit, and xz runs single-threaded.
git -C "$root" archive --format=tar --prefix="kvillerbo-$upstream/" "$commit" -- . ':(exclude)debian' |
  xz -6 -T1 > "$out/kvillerbo_$upstream.orig.tar.xz"
tar -xJf "$out/kvillerbo_$upstream.orig.tar.xz" -C "$out"
git -C "$root" archive --format=tar "$commit" debian | tar -x -C "$tree"

if [[ $build == no ]]; then
  (cd "$out" && dpkg-source -b "kvillerbo-$upstream")
  exit 0
fi
# No network: a new network namespace as root, else as a user mapped to root.
isolate=(unshare -n)
[[ $(id -u) -eq 0 ]] || isolate=(unshare -r -n)
if ! "${isolate[@]}" true 2>/dev/null; then
  echo "make-source-package: ${isolate[*]} is not allowed here, so the build cannot be kept offline" >&2
  exit 1
fi
cd "$tree"
"${isolate[@]}" dpkg-buildpackage -us -uc -j"${KV_JOBS:-4}"
