#!/usr/bin/env bash
# Installs the npm packages the tests need, as pinned in their lockfiles
# (tests/dos/dosbox-x: DOSBox-X for the DOS program's tests;
# tests/web/driver: puppeteer-core, which drives Chromium and Firefox for
# the web page's tests, and selenium-webdriver, which drives WebKitGTK),
# if the installed ones are not those. Called by
# tools/setup-debian.sh.
# Usage: tools/setup-npm.sh run|test|assets|package|web (only test installs)
set -euo pipefail
cd "$(dirname "$0")/.."
[[ "${1:-run}" == test ]] || exit 0
for folder in tests/dos/dosbox-x tests/web/driver; do
  stamp=$folder/node_modules/.installed-lock.json
  if cmp -s "$folder/package-lock.json" "$stamp"; then continue; fi
  echo "Installing the npm packages of $folder"
  (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$folder/package-lock.json" "$stamp"
done
