#!/bin/sh
# Installs what is missing, builds both targets and runs every test: the
# native build, the same under AddressSanitizer and UndefinedBehaviorSanitizer,
# the 32-bit Windows build under Wine, and a bounded fuzzing run. It shows one
# line a stage as each ends (what failed with it: the failing tests, the first
# errors of a build), then one line a preset (tests passed and failed, times),
# a line a fuzz target and the total; the whole output of every stage goes to
# build/test-logs/test.log, which it names. The status is non-zero when
# anything failed.
#
# MERDAL_WERROR=ON (CI sets it) makes a compiler warning in the project's own
# code fail the build.
set -eu
cd "$(dirname "$0")/.."

werror=${MERDAL_WERROR:-OFF}
logs=build/test-logs
mkdir -p "$logs"
log=$logs/test.log
: >"$log"
echo "scripts/test.sh: the whole output goes to $log; this takes several minutes"

summary=""
status=0
all_passed=0
all_failed=0
add() { summary="$summary$1
"; }
# The output of a stage that failed, as far as it says why: its first lines
# naming an error, or its last lines.
why() {
  errors=$(grep -m 5 -E '^FAILED|error:|Error ' "$1" || true)
  if [ -n "$errors" ]; then
    printf '%s\n' "$errors" | sed 's/^/    /'
  else
    tail -n 5 "$1" | sed 's/^/    /'
  fi
}
# stage NAME STAGE_LOG COMMAND...: the command's output into its own log and
# the whole log; false when it failed.
stage() {
  name=$1
  out=$2
  shift 2
  echo "== $name" >>"$log"
  stage_status=0
  "$@" >"$out" 2>&1 || stage_status=$?
  cat "$out" >>"$log"
  return "$stage_status"
}

if stage deps "$logs/deps.log" scripts/install-deps.sh; then
  echo "deps: everything needed is installed"
else
  echo "deps: FAILED, nothing was built:"
  sed 's/^/    /' "$logs/deps.log"
  exit 1
fi

for preset in native native-asan win32; do
  start=$(date +%s)
  if ! stage "$preset: configure" "$logs/$preset.configure.log" cmake --preset "$preset" -DMERDAL_WERROR="$werror"; then
    echo "$preset: the configuration FAILED:"
    why "$logs/$preset.configure.log"
    add "$preset: the build failed"
    status=1
    continue
  fi
  if ! stage "$preset: build" "$logs/$preset.build.log" cmake --build --preset "$preset"; then
    echo "$preset: the build FAILED:"
    why "$logs/$preset.build.log"
    add "$preset: the build failed"
    status=1
    continue
  fi
  built=$(date +%s)
  echo "$preset: built in $((built - start)) s"
  ctest_status=0
  stage "$preset: tests" "$logs/$preset.log" ctest --preset "$preset" || ctest_status=$?
  done_at=$(date +%s)
  # "100% tests passed, 0 tests failed out of 27"
  counts=$(sed -n 's/.* tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$logs/$preset.log")
  if [ -z "$counts" ]; then
    echo "$preset: the tests did not run:"
    why "$logs/$preset.log"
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
  echo "$line, in $((done_at - built)) s"
  # ctest's list of the failed ones: "	 12 - name (Failed)".
  sed -n '/^The following tests FAILED:/,$p' "$logs/$preset.log" | grep -E '^[[:space:]]+[0-9]+ - ' |
    sed 's/^[[:space:]]*/    /' || true
  add "$line; tests $((done_at - built)) s, build $((built - start)) s"
  all_passed=$((all_passed + passed))
  all_failed=$((all_failed + failed))
  if [ "$ctest_status" != 0 ] || [ "$failed" != 0 ]; then status=1; fi
done

fuzz_status=0
stage fuzz "$logs/fuzz.log" env MERDAL_WERROR="$werror" scripts/fuzz.sh || fuzz_status=$?
# The further targets' lines ("fuzz (WHAT): ..."), then the export's.
fuzz=$(grep '^fuzz (' "$logs/fuzz.log" || true)
export_line=$(grep '^fuzz: ' "$logs/fuzz.log" | tail -n 1 || true)
if [ "$fuzz_status" = 0 ]; then
  echo "fuzz: done"
else
  echo "fuzz: FAILED:"
  why "$logs/fuzz.log"
fi
if [ -n "$fuzz" ]; then
  add "$fuzz"
fi
fuzz=$export_line
if [ "$fuzz_status" != 0 ]; then
  status=1
  fuzz="${fuzz:-fuzz: the build failed} (FAILED)"
fi
add "${fuzz:-fuzz: no result}"

echo
echo "== summary"
printf '%s' "$summary"
echo "total: $all_passed passed, $all_failed failed"
echo "(the whole output: $log)"
exit "$status"
