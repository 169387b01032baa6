#!/bin/sh
# merdal-check --host against the Windows loader, on hostile copies of a
# TALMOR.DLL (make_hostile_modules). loader_verdicts.txt records, for each
# module, what the loader finds and, where the checker must judge otherwise,
# the checker's verdict: a module no linker makes, where the checker stops at
# what the loaders of Windows and Wine may do differently, and natively
# (no system folder to find another module in) forwards to other modules
# left unjudged. Natively the checker's verdicts are held to that file; on Windows (under Wine) the probe
# (loader_probe.exe, which maps each module and asks GetProcAddress) is held
# to it as well, so the file cannot drift from the loader. On every module,
# every entry the checker calls present must be one the loader finds.
# Usage: loader_agreement_test.sh ENTRIES VERDICTS MAKE_MODULES PROBE|"" [RUNNER] PROGRAM
set -u
entries=$1 verdicts=$2 make=$3 probe=$4
shift 4
program=$*
runner=
[ $# -gt 1 ] && runner=$1
work=$(pwd)/loader-agreement
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
ordinals=$(sed -n 's/^TALMOR_ENTRY(\([0-9]*\),.*/\1/p' "$entries" | tr '\n' ' ')
$program --version >/dev/null 2>&1  # a fresh Wine prefix reports itself once
$runner "$make" . || { echo "FAIL make_hostile_modules"; exit 1; }
if [ -n "$probe" ]; then
  # Beside the build's own TALMOR.dll a forward to TALMOR could reach that one.
  cp "$probe" ./loader_probe.exe || exit 1
fi

failed=0
fail() {
  echo "FAIL $*"
  failed=$((failed + 1))
}

# "WORD ORDINAL..." of the ordinals in FILE's lines "ORDINAL WORD", or nothing.
group() {
  list=$(sed -n "s/^\([0-9]*\) $1\$/\1/p" "$2" | tr '\n' ' ' | sed 's/ $//')
  [ -n "$list" ] && echo "$1 $list"
}
joined() { sed '/^$/d' | sed ':a;N;$!ba;s/\n/; /g'; }

# The checker's verdict in one line: "none" (the module refused), "all", or
# "absent", "damaged" and "forwarded" each with its ordinals.
checker() {
  (cd "$1" && $program --host TALMOR.dll --csv >check.csv 2>check.err)
  case $? in
    0) echo all ;;
    1)
      sed -n 's/^\([0-9]*\),[^,]*,\(missing\|damaged\|forwarded\),.*/\1 \2/p' "$1/check.csv" |
        sed 's/ missing$/ absent/' >"$1/check.txt"
      { group absent "$1/check.txt"; group damaged "$1/check.txt"; group forwarded "$1/check.txt"; } | joined ;;
    2) echo none ;;
    *) echo "exit $? ($(cat "$1/check.err"))" ;;
  esac
}
# The loader's: "none" (not loaded, its loading faulted, or nothing found), "all", "faults" (every
# lookup faulted), or "absent" and "fault" each with its ordinals.
loader() {
  # shellcheck disable=SC2086
  (cd "$1" && $runner ../loader_probe.exe TALMOR.dll $ordinals >probe.out 2>probe.err) ||
    { echo "probe failed: $(head -c 200 "$1/probe.err")"; return; }
  tr -d '\r' <"$1/probe.out" >"$1/probe.txt"
  count=$(echo "$ordinals" | wc -w)
  if grep -qx 'unloadable\|load fault' "$1/probe.txt"; then
    echo none
  elif [ "$(grep -c '^[0-9]* fault$' "$1/probe.txt")" = "$count" ]; then
    echo faults
  elif ! grep -q '^[0-9]* \(found\|fault\)$' "$1/probe.txt"; then
    echo none
  elif [ "$(grep -c ' found$' "$1/probe.txt")" = "$count" ]; then
    echo all
  else
    { group absent "$1/probe.txt"; group fault "$1/probe.txt"; } | joined
  fi
}

# The ordinals a verdict leaves found (present, for the checker's): all of
# them but those it lists, none for "none" or "faults".
found() {
  case $1 in
    none | faults) return ;;
  esac
  listed=" $(echo "$1" | tr -c '0-9\n' ' ' | tr -s ' ') "
  for o in $ordinals; do
    case $listed in
      *" $o "*) ;;
      *) echo "$o" ;;
    esac
  done
}
# Every entry the checker calls present, the loader finds.
noFalseGo() {
  found "$2" >"$1/present.txt"
  found "$3" >"$1/found.txt"
  extra=$(grep -vxF -f "$1/found.txt" "$1/present.txt" | tr '\n' ' ')
  [ -z "$extra" ] || fail "$1: the checker calls present what the loader does not find: $extra"
}

cases=0
while IFS= read -r name; do
  cases=$((cases + 1))
  line=$(sed -n "s/^$name: //p" "$verdicts")
  [ -n "$line" ] || { fail "$name: no recorded verdict"; continue; }
  natively=
  case $line in *" | natively "*) natively=${line#* | natively } line=${line%% | natively *} ;; esac
  want=${line%% | checker *}
  wantChecker=$want
  case $line in *" | checker "*) wantChecker=${line#* | checker } ;; esac
  [ -z "$probe" ] && [ -n "$natively" ] && wantChecker=$natively
  got=$(checker "$name")
  echo "== $name: checker $got"
  [ "$got" = "$wantChecker" ] || fail "$name: the checker says \"$got\", recorded \"$wantChecker\""
  loaderSays=$want
  if [ -n "$probe" ]; then
    loaderSays=$(loader "$name")
    echo "   loader $loaderSays"
    [ "$loaderSays" = "$want" ] || fail "$name: the loader says \"$loaderSays\", recorded \"$want\""
  fi
  noFalseGo "$name" "$got" "$loaderSays"
done <cases
held=$(grep -vc '^#' "$verdicts")
[ "$held" = "$cases" ] || fail "loader_verdicts.txt holds $held modules, not $cases"

echo "$cases modules, $failed failed"
[ "$failed" = 0 ]
