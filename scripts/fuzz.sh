#!/bin/sh
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and fuzzes the export command for a bounded time,
# from the checked-in seeds, then the PE reader of merdal-check --host (seeds in
# fuzz/pe_corpus/) and the reader of DOWODY.TXT with its views (seeds in
# fuzz/check_corpus/). New inputs go to a corpus in the build tree; a crash
# leaves its input there too (crash-*), to be kept with the target's seeds
# (the export's under fuzz/regressions/). FUZZ_SECONDS (default 60) bounds the
# export's run; the seed is fixed, so a run explores the same inputs in the
# same order wherever it runs. MERDAL_WERROR=ON makes a warning in the
# project's own code fail the build.
set -eu
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
echo "== fuzz"
cmake --preset fuzz -DMERDAL_WERROR="${MERDAL_WERROR:-OFF}" >/dev/null
cmake --build --preset fuzz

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

# The export-table reader of merdal-check --host, from fuzz/pe_corpus/, for
# PE_FUZZ_SECONDS (default 15); its crash input goes to pe-crash-*.
pe_seconds=${PE_FUZZ_SECONDS:-15}
mkdir -p "$out/pe-corpus"
build/fuzz/fuzz/merdal_pe_fuzz -seed=1 -max_total_time="$pe_seconds" -print_final_stats=1 \
  -artifact_prefix="$out/pe-" "$out/pe-corpus" "$root/fuzz/pe_corpus" >"$out/pe-fuzz.log" 2>&1 || {
  status=1
  tail -n 30 "$out/pe-fuzz.log"
  echo "fuzz: the PE reader's target failed; its input is in $out (keep it under fuzz/pe_corpus/)" >&2
}
echo "fuzz (PE reader): $(sed -n 's/^stat::number_of_executed_units: *//p' "$out/pe-fuzz.log") executions in ${pe_seconds} s"

# The reader of DOWODY.TXT and its views, from fuzz/check_corpus/, for
# CHECK_FUZZ_SECONDS (default 30); its crash input goes to check-crash-*.
check_seconds=${CHECK_FUZZ_SECONDS:-30}
mkdir -p "$out/check-corpus"
build/fuzz/fuzz/merdal_check_fuzz -seed=1 -max_total_time="$check_seconds" -print_final_stats=1 \
  -artifact_prefix="$out/check-" "$out/check-corpus" "$root/fuzz/check_corpus" >"$out/check-fuzz.log" 2>&1 || {
  status=1
  tail -n 30 "$out/check-fuzz.log"
  echo "fuzz: the reader's target failed; its input is in $out (keep it under fuzz/check_corpus/)" >&2
}
echo "fuzz (reader of DOWODY.TXT): $(sed -n 's/^stat::number_of_executed_units: *//p' "$out/check-fuzz.log") executions in ${check_seconds} s"

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "fuzz: ${executions:-0} executions in ${seconds} s, corpus $(ls "$out/corpus" | wc -l) inputs"
exit "$status"
