#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, if any are missing.
# Usage: tools/setup-debian.sh run|test|assets|package|web
#   run     building the front end and running the show (./run)
#   web     building the web page and serving it (./run --web)
#   package building the DOS archive and the Debian package
#   test    all of that, the tests, the benchmarks and the DOS program (./test),
#           and the asset tools (a test remakes the speech)
#   assets  remaking the media (tools/make-speech.sh, tools/make-picture.sh)
# As root it runs apt-get; otherwise it prints the exact command and fails.
set -euo pipefail

# Building the show and running it on the host.
run_packages=(
  cmake ninja-build g++ binutils pkg-config python3
  libsoxr-dev libsndfile1-dev libsdl2-dev libpng-dev libcxxopts-dev
  xfonts-terminus-dos
)
# Running the tests and benchmarks, and the DOS program in an emulator.
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  dosbox xvfb imagemagick python3
  x11-apps x11-utils xdotool openbox
  # strace shows the order of a run's file calls (each output flushed to
  # the disk before it is renamed into place).
  strace
  # The card-measuring kit's reader (tools/cardmeas-report.py) and its tests.
  python3-numpy
  # The fuzz targets: clang with libFuzzer and the sanitizer runtimes;
  # llvm for llvm-cov and llvm-profdata.
  clang-14 libclang-rt-14-dev llvm-14
  # The sources' layout (.clang-format), checked by the tests.
  clang-format-14
)
# The web page: emscripten (its optimiser runs on Node with node-acorn),
# and the browser its tests run it in.
web_packages=(cmake ninja-build python3 xfonts-terminus-dos emscripten node-acorn)
test_packages+=("${web_packages[@]}" chromium)
# The page's tests in the other engines: Firefox ESR; WebKitGTK's
# WebDriver and MiniBrowser (on Xvfb); a PulseAudio server (and pactl)
# whose null sink gives them a sound device.
test_packages+=(firefox-esr webkit2gtk-driver pulseaudio pulseaudio-utils)
# The releases: the DOS archive, the Debian package, its computed
# dependencies and its build flags (dpkg-dev's dpkg-buildflags); the tests
# also lint the package and read its manual page.
# debhelper and xz-utils: the Debian source package (debian/,
# tools/make-source-package.sh); unshare (util-linux) keeps its build offline.
package_packages=(python3 dpkg-dev file debhelper xz-utils util-linux)
# zipinfo and unzip show the DOS archive's entries as Linux sees them;
# hardening-check (devscripts), desktop-file-validate (desktop-file-utils)
# and appstreamcli (appstream) check the package's program, menu entry and
# metainfo.
test_packages+=("${package_packages[@]}" lintian man-db unzip devscripts desktop-file-utils appstream)
# The speech is spoken by espeak-ng and cut by sox; the portrait is
# rendered by rsvg-convert and encoded by a Python script.
asset_packages=(espeak-ng sox librsvg2-bin python3)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}" "${asset_packages[@]}") ;;
  assets) wanted=("${asset_packages[@]}") ;;
  package) wanted=("${run_packages[@]}" "${package_packages[@]}") ;;
  web) wanted=("${web_packages[@]}") ;;
  *) echo "usage: $0 run|test|assets|package|web" >&2; exit 2 ;;
esac

# Node.js and npm for the npm packages of the tests (tools/setup-npm.sh).
if [[ "${1:-run}" == test ]] && ! command -v npm >/dev/null; then wanted+=(nodejs npm); fi

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exec "$(dirname "$0")/setup-npm.sh" "${1:-run}"

if [[ $(id -u) -ne 0 ]]; then
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q "${missing[@]}"
exec "$(dirname "$0")/setup-npm.sh" "${1:-run}"
