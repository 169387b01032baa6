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

# fuzz_more NAME TARGET SECONDS SEEDS WHAT: a further target, from its seeds
# in fuzz/SEEDS/, with a corpus of its own (NAME-corpus) and its crash input
# as NAME-crash-*; prints "fuzz (WHAT): N executions in S s".
fuzz_more() {
  name=$1 target=$2 secs=$3 seeds=$4 what=$5
  mkdir -p "$out/$name-corpus"
  build/fuzz/fuzz/"$target" -seed=1 -max_total_time="$secs" -print_final_stats=1 \
    -artifact_prefix="$out/$name-" "$out/$name-corpus" "$root/fuzz/$seeds" >"$out/$name-fuzz.log" 2>&1 || {
    status=1
    tail -n 30 "$out/$name-fuzz.log"
    echo "fuzz: the target of the $what failed; its input is in $out (keep it under fuzz/$seeds/)" >&2
  }
  echo "fuzz ($what): $(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name-fuzz.log") executions in ${secs} s"
}

# The export-table reader of merdal-check --host for PE_FUZZ_SECONDS (default
# 15); the reader of DOWODY.TXT and its views for CHECK_FUZZ_SECONDS (30).
fuzz_more pe merdal_pe_fuzz "${PE_FUZZ_SECONDS:-15}" pe_corpus "PE reader"
fuzz_more check merdal_check_fuzz "${CHECK_FUZZ_SECONDS:-30}" check_corpus "reader of DOWODY.TXT"

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "fuzz: ${executions:-0} executions in ${seconds} s, corpus $(ls "$out/corpus" | wc -l) inputs"
exit "$status"
