#!/bin/sh
# Builds the benchmarks for both targets and runs them: the binding benchmark,
# the runner's time per command and the export benchmark, natively and, for
# the 32-bit Windows build, under Wine on merdal.dll and the stand-in's
# TALMOR.dll; then the checker's benchmark on merdal-check and, under Wine,
# merdal-check.exe (its files, about 1.2 GB, are made in the build tree and
# removed). Ends with the export benchmark's lines, native first, the
# checker's, and the export's instructions against the floor's, counted by
# callgrind in the native build at 10,000 documents (the same on any machine),
# with where the export's go, and one verdict line for each of the README's
# goals: the figure against the goal, met or not met.
set -eu
cd "$(dirname "$0")/.."
cat <<'EOF'
bench.sh: builds both targets' benchmarks and runs them: about 5 minutes once both
  are built, longer the first time. check_bench makes about 1.2 GB of files in the
  build tree (build/native/bench, then build/win32), one target's at a time, and
  removes them.
EOF
scripts/install-deps.sh

# Each benchmark's lines go to the terminal and to a file of this run's own, in
# a folder removed afterwards, for the verdicts at the end.
counts=$(mktemp -d)
trap 'rm -rf "$counts"' EXIT
results=$counts/results.txt
: >"$results"
measure() {
  rm -f "$counts/failed"
  { "$@" || echo "$?" >"$counts/failed"; } | tr -d '\r' | tee -a "$results"
  if [ -s "$counts/failed" ]; then
    echo "bench.sh: $* failed (exit status $(cat "$counts/failed"))" >&2
    exit 1
  fi
}

for preset in native win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target binding_bench export_bench check_bench merdal-check merdal-host merdal
done

# Under Wine with the build tree's own prefix (cmake/wine-run.sh finds it
# from the folder it runs in).
wine_run() (cd build/win32 && ../../cmake/wine-run.sh "$@")

native_check() (cd build/native/bench && ./check_bench ../check/merdal-check)

echo "== binding_bench"
measure build/native/bench/binding_bench
measure wine_run bin/binding_bench.exe
echo "== runner_bench"
measure bench/runner_bench.sh native
measure bench/runner_bench.sh win32
echo "== export_bench"
measure build/native/bench/export_bench
measure wine_run bin/export_bench.exe

echo "== check_bench"
measure native_check
measure wine_run bin/check_bench.exe bin/merdal-check.exe

# Each side's second run is dumped on its own (export_bench --instructions),
# into the run's folder.
documents=10000
valgrind --tool=callgrind --callgrind-out-file="$counts/callgrind.out" \
  build/native/bench/export_bench --instructions "$documents" >"$counts/case.txt" 2>"$counts/valgrind.log" || {
  cat "$counts/valgrind.log" >&2
  echo "bench.sh: the instruction count failed" >&2
  exit 1
}
lines=$(sed -n 's/.* lines=\([0-9]*\) .*/\1/p' "$counts/case.txt")
dump() { grep -l "^desc: Trigger: Client Request: $1\$" "$counts"/callgrind.out.* | head -n 1; }
floor=$(dump floor)
export=$(dump export)
if [ -z "$floor" ] || [ -z "$export" ] || [ -z "$lines" ]; then
  echo "bench.sh: callgrind wrote no dump of the floor or of the export" >&2
  exit 1
fi
# The ratio from the counts callgrind totals for each run; the shares from the
# costs of the export's functions and calls (callgrind_parts.awk).
summary() { sed -n 's/^summary: //p' "$1"; }
parts() { awk -v plugin_object=libmerdal.so -f bench/callgrind_parts.awk "$1" | tr ' ' '\n'; }
part() { echo "$1" | sed -n "s/^$2=//p"; }
e=$(parts "$export")
f=$(parts "$floor")
awk -v n="$documents" -v lines="$lines" -v export="$(summary "$export")" -v floor="$(summary "$floor")" \
  -v total="$(part "$e" total)" -v plugin="$(part "$e" plugin)" -v format="$(part "$e" format)" \
  -v scans="$(part "$e" scans)" -v floortotal="$(part "$f" total)" -v floorformat="$(part "$f" floorformat)" 'BEGIN {
    if (export <= 0 || floor <= 0 || total <= 0 || floortotal <= 0 || lines <= 0) {
      print "bench.sh: no instruction totals" > "/dev/stderr"
      exit 1
    }
    printf "instructions target=native N=%d lines=%d export_ir=%d floor_ir=%d ratio=%.3f per_line=%d floor_per_line=%d\n",
      n, lines, export, floor, export / floor, export / lines, floor / lines
    printf "instructions export: host FilePrintf %.1f%%, host scans %.1f%%, plug-in own code %.1f%%, other host services and C library %.1f%%; floor: snprintf %.1f%%, the rest %.1f%%\n",
      100 * format / total, 100 * scans / total, 100 * plugin / total, 100 * (total - plugin - format - scans) / total,
      100 * floorformat / floortotal, 100 * (floortotal - floorformat) / floortotal
  }' >"$counts/instructions.txt"
cat "$counts/instructions.txt"
cat "$counts/instructions.txt" >>"$results"

# The README's goals, each against the figures of this run.
echo "== goals"
awk -f bench/goals.awk "$results"
