#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, if any are missing.
# Usage: tools/setup-debian.sh build|test
# As root it runs apt-get; otherwise it prints the exact command and fails.
set -euo pipefail

# Building the show and running it on the host.
build_packages=(
  cmake ninja-build g++ binutils pkg-config python3
  libsoxr-dev libsndfile1-dev libsdl2-dev libpng-dev libcxxopts-dev
  xfonts-terminus-dos
)
# Running the tests and benchmarks, and the DOS program in an emulator.
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  dosbox xvfb xauth imagemagick python3
  x11-apps x11-utils xdotool openbox
)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 build|test" >&2; exit 2 ;;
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
