#!/bin/sh
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and fuzzes, each for a bounded time from its
# checked-in seeds, the export command (fuzz/corpus/) and the reader of
# DOWODY.TXT with its views (fuzz/check_corpus/). New inputs go to a corpus in
# the build tree; a crash leaves its input there too (crash-*), to be kept
# with the seeds. FUZZ_SECONDS (default 60) bounds the export's run,
# CHECK_FUZZ_SECONDS (default 30) the reader's; the seed is fixed, so a run
# explores the same inputs in the same order wherever it runs. Ends with one
# "fuzz:" line for both. MERDAL_WERROR=ON makes a warning in the project's own
# code fail the build.
set -eu
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
check_seconds=${CHECK_FUZZ_SECONDS:-30}
echo "== fuzz"
cmake --preset fuzz -DMERDAL_WERROR="${MERDAL_WERROR:-OFF}" >/dev/null
cmake --build --preset fuzz --target merdal_fuzz merdal_check_fuzz

# The target works in a folder of its own, so every path it gets is absolute.
root=$(pwd)
out="$root/build/fuzz/fuzz-run"
mkdir -p "$out/corpus"
log="$out/fuzz.log"
status=0
build/fuzz/fuzz/merdal_fuzz -seed=1 -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$out/" \
  "$out/corpus" "$root/fuzz/corpus" "$root/fuzz/regressions" >"$log" 2>&1 || status=$?
if [ "$status" != 0 ]; then
  tail -n 60 "$log"
  echo "fuzz: the target failed; its input is in $out (keep it under fuzz/regressions/)" >&2
fi
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")

check_out="$root/build/fuzz/check-fuzz-run"
mkdir -p "$check_out/corpus"
check_log="$check_out/fuzz.log"
check_status=0
build/fuzz/fuzz/merdal_check_fuzz -seed=1 -max_total_time="$check_seconds" -print_final_stats=1 \
  -artifact_prefix="$check_out/" "$check_out/corpus" "$root/fuzz/check_corpus" >"$check_log" 2>&1 || check_status=$?
if [ "$check_status" != 0 ]; then
  tail -n 60 "$check_log"
  echo "fuzz: the reader's target failed; its input is in $check_out (keep it under fuzz/check_corpus/)" >&2
  status=$check_status
fi
check_executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$check_log")
echo "fuzz: ${executions:-0} executions in ${seconds} s, corpus $(ls "$out/corpus" | wc -l) inputs;" \
  "the reader: ${check_executions:-0} executions in ${check_seconds} s, corpus $(ls "$check_out/corpus" | wc -l) inputs"
exit "$status"
