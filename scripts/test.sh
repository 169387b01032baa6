#!/bin/sh
# Installs what is missing, builds both targets and runs every test: the
# native build, the same under AddressSanitizer and UndefinedBehaviorSanitizer,
# the 32-bit Windows build under Wine, and a bounded fuzzing run. Ends with one
# line a preset (tests passed and failed, times) and a line a fuzz target; the
# status is non-zero when anything failed.
#
# MERDAL_WERROR=ON (CI sets it) makes a compiler warning in the project's own
# code fail the build.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh

werror=${MERDAL_WERROR:-OFF}
logs=build/test-logs
mkdir -p "$logs"
summary=""
status=0
all_passed=0
all_failed=0
add() { summary="$summary$1
"; }

for preset in native native-asan win32; do
  echo "== $preset"
  start=$(date +%s)
  if ! cmake --preset "$preset" -DMERDAL_WERROR="$werror" >/dev/null || ! cmake --build --preset "$preset"; then
    add "$preset: the build failed"
    status=1
    continue
  fi
  built=$(date +%s)
  rm -f "$logs/$preset.status"
  { ctest --preset "$preset" || echo $? >"$logs/$preset.status"; } | tee "$logs/$preset.log"
  done_at=$(date +%s)
  # "100% tests passed, 0 tests failed out of 27"
  counts=$(sed -n 's/.* tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$logs/$preset.log")
  if [ -z "$counts" ]; then
    add "$preset: the tests did not run (see $logs/$preset.log)"
    status=1
    continue
  fi
  failed=${counts% *}
  total=${counts#* }
  skipped=$(grep -c '(Skipped)' "$logs/$preset.log" || true)
  passed=$((total - failed - skipped))
  line="$preset: $passed tests passed, $failed failed"
  [ "$skipped" = 0 ] || line="$line, $skipped skipped"
  add "$line; tests $((done_at - built)) s, build $((built - start)) s"
  all_passed=$((all_passed + passed))
  all_failed=$((all_failed + failed))
  if [ -s "$logs/$preset.status" ] || [ "$failed" != 0 ]; then status=1; fi
done

rm -f "$logs/fuzz.status"
{ MERDAL_WERROR=$werror scripts/fuzz.sh || echo $? >"$logs/fuzz.status"; } | tee "$logs/fuzz.log"
# The further targets' lines ("fuzz (WHAT): ..."), then the export's.
fuzz=$(grep '^fuzz (' "$logs/fuzz.log" || true)
export_line=$(grep '^fuzz: ' "$logs/fuzz.log" | tail -n 1)
if [ -n "$fuzz" ]; then
  add "$fuzz"
fi
fuzz=$export_line
if [ -s "$logs/fuzz.status" ]; then
  status=1
  fuzz="${fuzz:-fuzz: the build failed} (FAILED)"
fi
add "${fuzz:-fuzz: no result}"

echo
echo "== summary"
printf '%s' "$summary"
echo "total: $all_passed passed, $all_failed failed"
exit "$status"
