#!/bin/sh
# Installs what is missing, builds both targets and runs every test: the
# native build, the same under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the 32-bit Windows build under Wine.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh

for preset in native native-asan win32; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
scripts/fuzz.sh
