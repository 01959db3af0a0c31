#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, if any are missing.
# Usage: tools/setup-debian.sh run|test|assets
#   run     building the front end and running the show (./run)
#   test    all of that, the tests, the benchmarks and the DOS program (./test)
#   assets  remaking the media (tools/make-speech.sh, tools/make-picture.sh)
# As root it runs apt-get; otherwise it prints the exact command and fails.
set -euo pipefail

# Building the show and running it on the host.
run_packages=(
  cmake ninja-build g++ binutils pkg-config
  libsoxr-dev libsndfile1-dev libsdl2-dev libpng-dev libcxxopts-dev
)
# Running the tests and benchmarks, and the DOS program in an emulator.
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  dosbox xvfb xauth imagemagick python3
  # The fuzz targets: clang with libFuzzer and the sanitizer runtimes;
  # llvm for llvm-cov and llvm-profdata.
  clang-14 libclang-rt-14-dev llvm-14
)
# The speech is spoken by espeak-ng and cut by sox; the portrait is
# rendered by rsvg-convert and encoded by a Python script.
asset_packages=(espeak-ng sox librsvg2-bin python3)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}") ;;
  assets) wanted=("${asset_packages[@]}") ;;
  *) echo "usage: $0 run|test|assets" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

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
