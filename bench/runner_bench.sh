#!/bin/sh
# The runner's time per command: a session of the sample's three Ctrl+1
# commands over and over (sample/register.json; exports of register 805 and
# 811, their deliveries, a list left with Esc), run by merdal-host natively or
# by merdal-host.exe under Wine, with what it shows going to a file, to
# /dev/null and, where `script` can give it one, to a terminal. Each case keeps
# the fastest of its runs; the time per command leaves out the start-up, which
# a session of no commands, run the same way, gives. A session three times as
# long, its output to a file, shows whether a command costs more as a session
# grows (each delivery adds to the folder's mark, and the next run clears what
# the last one made).
#
#   bench/runner_bench.sh native|win32 [COMMANDS]   (COMMANDS: 2000 unless given)
#
# Run from the source tree; the build of the target must be there. RUNS (3
# unless set) is the number of runs per case. One line a case:
#   runner target=<native|win32> out=<file|null|terminal> commands=<N> ms=<run>
#     startup_ms=<no commands> per_command_ms=<(run - startup) / N>
# then the one three times as long (out=file, commands=<3N>), and the verdicts:
#   runner_flat target=<..> commands=<N>/<3N> per_command_ms=<a>/<b> ratio=<b/a>
#     (at most 1.1): met|not met
#   runner_fast target=native per_command_ms=<the larger> (at most 0.5): met|not met
set -eu
cd "$(dirname "$0")/.."
target=${1:?usage: bench/runner_bench.sh native|win32 [COMMANDS]}
commands=${2:-2000}
runs=${RUNS:-3}
case $commands in '' | *[!0-9]* | 0) echo "runner_bench: COMMANDS must be a whole number above 0" >&2; exit 2 ;; esac
case $runs in '' | *[!0-9]* | 0) echo "runner_bench: RUNS must be a whole number above 0" >&2; exit 2 ;; esac

source=$(pwd)
case $target in
  native)
    build=$source/build/native
    runner=$build/standin/runner/merdal-host
    ;;
  win32)
    build=$source/build/win32
    runner=$build/bin/merdal-host.exe
    ;;
  *) echo "runner_bench: the target is native or win32, not $target" >&2; exit 2 ;;
esac
[ -f "$runner" ] || { echo "runner_bench: no $runner: build the $target preset first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The session: the Ctrl+1 commands of sample/session.json in turn, COMMANDS
# of them.
session() { # count file
  {
    printf '{ "fixture": "%s/sample/register.json", "acknowledge": true, "commands": [\n' "$source"
    i=0
    while [ "$i" -lt "$1" ]; do
      [ "$i" = 0 ] || printf ',\n'
      case $((i % 3)) in
        0) printf '%s' '{ "event": 231, "register": 805, "dialogs": ["@ F2 ~ '"'20160101'"' F3 ~ '"'20160430'"' F7 ~ '"'ZAKL'"' F8 ~ '"'01'"' F12", "@ INS INS Down INS F12"] }' ;;
        1) printf '%s' '{ "event": 231, "register": 811, "dialogs": ["F3 ~ '"'20161231'"' F4 ~ '"'ZABKA'"' F12", "Esc"] }' ;;
        2) printf '%s' '{ "event": 231, "register": 811, "dialogs": ["F4 ~ F12", "Ctrl-INS End INS F12"] }' ;;
      esac
      i=$((i + 1))
    done
    printf '\n] }\n'
  } >"$2"
}
longer=$((commands * 3))
session "$commands" "$work/session.json"
session "$longer" "$work/longer.json"
session 0 "$work/none.json"

# A word of the shell, quoted for `script -c`.
quoted() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }

# Runs the runner once on a session, its output to `out`; prints the
# milliseconds it took. The Windows build runs in the build tree, where
# cmake/wine-run.sh finds the build's Wine prefix.
once() { # session out
  s=$1 out=$2
  if [ "$target" = win32 ]; then set -- "$source/cmake/wine-run.sh" "$runner"; else set -- "$runner"; fi
  set -- "$@" --dir "$work/host" --session "$s"
  start=$(date +%s%N)
  case $out in
    file) (cd "$build" && "$@" >"$work/out.txt") || return 1 ;;
    null) (cd "$build" && "$@" >/dev/null) || return 1 ;;
    terminal)
      line=
      for word in "$@"; do line="$line $(quoted "$word")"; done
      (cd "$build" && script -qec "$line" /dev/null >/dev/null) || return 1
      ;;
  esac
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# The fastest of RUNS runs, in milliseconds.
fastest() { # session out
  best=
  k=0
  while [ "$k" -lt "$runs" ]; do
    ms=$(once "$1" "$2") || { echo "runner_bench: the runner failed ($target, out=$2)" >&2; exit 1; }
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    k=$((k + 1))
  done
  echo "$best"
}

outs="file null"
if script -qec true /dev/null >/dev/null 2>&1; then outs="$outs terminal"; fi
if [ "$target" = win32 ]; then (cd "$build" && "$source/cmake/wine-run.sh" "$runner" --version >/dev/null); fi

# The work was done: every command ran, and the two exports of every three
# were delivered.
once "$work/session.json" file >/dev/null || { echo "runner_bench: the runner failed ($target)" >&2; exit 1; }
ran=$(grep -c '^== command ' "$work/out.txt" || true)
delivered=$(grep -c '^\[delivery: ' "$work/out.txt" || true)
cycles=$((commands / 3))
expected=$((cycles * 2 + (commands % 3 > 0 ? 1 : 0)))
if [ "$ran" != "$commands" ] || [ "$delivered" != "$expected" ]; then
  echo "runner_bench: $ran commands ran and $delivered were delivered, not $commands and $expected" >&2
  exit 1
fi

# One case: its line, and its time per command in `per`.
measure() { # session out count
  ms=$(fastest "$1" "$2")
  startup=$(fastest "$work/none.json" "$2")
  per=$(awk -v ms="$ms" -v s="$startup" -v n="$3" 'BEGIN { d = ms - s; if (d < 0) d = 0; printf "%.2f", d / n }')
  echo "runner target=$target out=$2 commands=$3 ms=$ms startup_ms=$startup per_command_ms=$per"
}
for out in $outs; do
  measure "$work/session.json" "$out" "$commands"
  [ "$out" != file ] || first=$per
done
measure "$work/longer.json" file "$longer"

# The verdicts: a command of the longer session against one of the first, and
# natively the time a command against the 0.5 ms of the runner before its
# folder's mark was rewritten at every delivery.
awk -v t="$target" -v n="$commands" -v m="$longer" -v a="$first" -v b="$per" 'BEGIN {
  ratio = a > 0 ? b / a : 0
  printf "runner_flat target=%s commands=%d/%d per_command_ms=%.2f/%.2f ratio=%.2f (at most 1.1): %s\n",
    t, n, m, a, b, ratio, (a > 0 && sprintf("%.2f", ratio) + 0 <= 1.1) ? "met" : "not met"
  if (t == "native") {
    worst = a > b ? a : b
    printf "runner_fast target=%s per_command_ms=%.2f (at most 0.5): %s\n", t, worst, worst <= 0.5 ? "met" : "not met"
  }
}'
