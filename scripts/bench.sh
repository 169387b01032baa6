#!/bin/sh
# Builds the benchmarks for both targets and runs them: the binding benchmark
# and the export benchmark, natively and, for the 32-bit Windows build, under
# Wine on merdal.dll and the stand-in's TALMOR.dll; then the checker's
# benchmark on merdal-check and, under Wine, merdal-check.exe (its files, about
# 1.2 GB, are made in the build tree and removed). Ends with the export
# benchmark's lines, native first, then the checker's.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh

for preset in native win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target binding_bench export_bench check_bench merdal-check
done

# Under Wine with the build tree's own prefix (cmake/wine-run.sh finds it
# from the folder it runs in).
wine_run() (cd build/win32 && ../../cmake/wine-run.sh "$@")

echo "== binding_bench"
build/native/bench/binding_bench
wine_run bin/binding_bench.exe
echo "== export_bench"
build/native/bench/export_bench
wine_run bin/export_bench.exe
echo "== check_bench"
(cd build/native/bench && ./check_bench ../check/merdal-check)
wine_run bin/check_bench.exe bin/merdal-check.exe
