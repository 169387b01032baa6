#!/bin/sh
# The sample session run twice natively and twice under Wine, each pair in a
# host's folder of its own: all four outputs must be the same, but for the line
# naming the loaded module; line ends are compared without CR.
#
# usage: sample_session_runs.sh NATIVE_RUNNER WINE_RUN WIN32_RUNNER SESSION
set -eu
native=$1 wine_run=$2 win32=$3 session=$4
if [ ! -x "$native" ]; then
  echo "no native runner at $native: build the native preset first"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

status=0
for run in 1 2; do
  "$native" --session "$session" --dir "$work/native" >"$work/native.$run" || status=1
  "$wine_run" "$win32" --session "$session" --dir "$work/win32" >"$work/win32.$run" || status=1
done
[ "$status" = 0 ] || { echo "a run ended with a non-zero status"; exit 1; }

for out in native.1 native.2 win32.1 win32.2; do
  tr -d '\r' <"$work/$out" | grep -v '^host: loaded ' >"$work/$out.compared"
done
grep -q '^\[delivery: ' "$work/native.1.compared" || { echo "the sample session delivered nothing"; exit 1; }
for out in native.2 win32.1 win32.2; do
  if ! cmp -s "$work/native.1.compared" "$work/$out.compared"; then
    echo "FAILED: $out differs from the first native run"
    diff -u "$work/native.1.compared" "$work/$out.compared" || true
    exit 1
  fi
done
echo "the sample session: four runs, one output ($(wc -l <"$work/native.1.compared") lines)"
