#!/bin/sh
# bench/goals.awk on benchmark lines of its own: each goal's figure worked out
# from the lines as the README's table works it out, met at its bound, not met
# above it or when a target's figure is missing, CR line ends as Wine's.
#
# usage: goals_test.sh GOALS_AWK
set -eu
goals=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
fail() { echo "FAILED: $1"; cat "$work/verdicts.txt"; exit 1; }

# Figures of both targets at every goal's bound, or under it.
cat >"$work/sound.txt" <<'LINES'
binding target=native bound_ns 1.10
binding target=native ratio 1.00
binding target=win32 ratio 1.20
runner target=native out=file commands=2000 ms=1000 startup_ms=10 per_command_ms=0.45
runner target=native out=null commands=2000 ms=1200 startup_ms=10 per_command_ms=0.59
runner target=native out=file commands=6000 ms=3000 startup_ms=10 per_command_ms=0.50
runner target=win32 out=file commands=2000 ms=9000 startup_ms=10 per_command_ms=3.77
runner target=win32 out=terminal commands=2000 ms=9000 startup_ms=10 per_command_ms=10.00
runner target=win32 out=file commands=6000 ms=25000 startup_ms=10 per_command_ms=4.15
export target=native N=1000 lines=5000 ms=10.0 floor_ms=8.0 ratio=1.25 peak_kb=9 beyond_kb=300 list_kb=100
export target=native N=30000 lines=150000 ms=360.0 floor_ms=300.0 ratio=1.20 peak_kb=9 beyond_kb=1120 list_kb=1000
export target=native N=300000 kept=30000 lines=150000 ms=540.0 floor_ms=400.0 ratio=1.35 peak_kb=9 beyond_kb=2000 list_kb=1000
export target=win32 N=1000 lines=5000 ms=10.0 floor_ms=8.0 ratio=1.25 peak_kb=9 beyond_kb=300 list_kb=100
export target=win32 N=30000 lines=150000 ms=390.0 floor_ms=300.0 ratio=1.30 peak_kb=9 beyond_kb=1000 list_kb=1000
export target=win32 N=300000 kept=30000 lines=150000 ms=500.0 floor_ms=400.0 ratio=1.25 peak_kb=9 beyond_kb=1000 list_kb=1000
check target=native file=valid MB=1024 ms=240 floor_ms=80 ratio=3.00 peak_kb=2000 start_kb=1500
check target=native file=random MB=100 ms=30 floor_ms=10 ratio=3.00 peak_kb=34268 start_kb=1500
check target=win32 file=valid MB=1024 ms=240 floor_ms=80 ratio=2.50 peak_kb=2000 start_kb=1700
instructions target=native N=10000 lines=50000 export_ir=115 floor_ir=100 ratio=1.150 per_line=1 floor_per_line=1
LINES

check() { # lines|the goal's start|the verdict's end
  awk -f "$goals" "$work/$1" >"$work/verdicts.txt"
  grep -qxF "goal $2$3" "$work/verdicts.txt" || fail "$1: not \"goal $2$3\""
}

check sound.txt "export/floor, 30,000 documents" ": native 1.20, win32 1.30 (at most 1.3): met"
check sound.txt "export/floor in instructions, 10,000 documents" ": native 1.150 (at most 1.15): met"
# (360/150000)/(10/5000) and (390/150000)/(10/5000)
check sound.txt "time per line, 30,000 against 1,000 documents" ": native 1.20, win32 1.30 (at most 1.2): not met"
# (540/300000)/(360/30000)
check sound.txt "time per scanned document, 300,000 (30,000 kept) against 30,000" ": native 0.15, win32 0.13 (at most 1.3): met"
check sound.txt "beyond_kb/list_kb at 30,000, also with 300,000 scanned" ": native 2.00, win32 1.00 (at most 2): met"
check sound.txt "checker/floor, 1 GiB of valid lines, table mode" ": native 3.00, win32 2.50 (at most 3): met"
# the largest of the files: (34268 - 1500) / 1024
check sound.txt "checker's peak_kb above start_kb, largest of the three files" ": native 32.0 MB, win32 0.3 MB (at most 32 MB): met"
check sound.txt "runner, ms a command, slowest output" ": native 0.59 ms, win32 10.00 ms (at most 10 ms): met"
check sound.txt "binding ratio" ": native 1.00, win32 1.20 (at most 1.2): met"
# 0.50/0.45 and 4.15/3.77; the larger of the native file sessions' times
check sound.txt "runner, ms a command of a session 3 times as long against the first, to a file" ": native 1.11, win32 1.10 (at most 1.1): not met"
check sound.txt "runner natively, ms a command to a file, either session" ": native 0.50 ms (at most 0.5 ms): met"
[ "$(grep -c '^goal ' "$work/verdicts.txt")" = 11 ] || fail "not one line for each of the eleven goals"

# Above a bound, a target missing, and Wine's CR line ends.
sed -e 's/ratio 1.20/ratio 1.21/' -e '/target=win32 N=300000/d' -e '/^instructions/d' -e 's/$/\r/' \
  "$work/sound.txt" >"$work/faults.txt"
check faults.txt "binding ratio" ": native 1.00, win32 1.21 (at most 1.2): not met"
check faults.txt "time per scanned document, 300,000 (30,000 kept) against 30,000" ": native 0.15, win32 no figure (at most 1.3): not met"
check faults.txt "export/floor in instructions, 10,000 documents" ": native no figure (at most 1.15): not met"
check faults.txt "export/floor, 30,000 documents" ": native 1.20, win32 1.30 (at most 1.3): met"
# Without the longer session the ratio has no figure.
sed -e '/out=file commands=6000/d' "$work/sound.txt" >"$work/short.txt"
check short.txt "runner, ms a command of a session 3 times as long against the first, to a file" ": native no figure, win32 no figure (at most 1.1): not met"
echo "bench goals: each worked out as the README's table, met at its bound, not met above it or without a figure"
