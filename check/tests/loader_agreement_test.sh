#!/bin/sh
# merdal-check --host against the Windows loader, on hostile copies of a
# TALMOR.DLL (make_hostile_modules): for each module, the entries the checker
# reports missing must be those the loader does not find, and a module the
# checker refuses (exit 2) one in which the loader finds none. Natively the
# checker's verdicts are held to loader_verdicts.txt, the loader's own as
# recorded; on Windows (under Wine) the probe (loader_probe.exe, which maps
# each module and asks GetProcAddress) is held to the same file and to the
# checker, so the file cannot drift from the loader.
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

# A verdict in one line: "none" (nothing found, or not loaded), "all", or
# "absent" and the ordinals not found.
checker() {
  (cd "$1" && $program --host TALMOR.dll --csv >check.csv 2>check.err)
  case $? in
    0) echo all ;;
    1)
      if grep -q '^[0-9]*,[^,]*,forwarded,' "$1/check.csv"; then
        echo "forwarded to another module"
      else
        echo "absent $(sed -n 's/^\([0-9]*\),[^,]*,missing,.*/\1/p' "$1/check.csv" | tr '\n' ' ' | sed 's/ $//')"
      fi ;;
    2) echo none ;;
    *) echo "exit $? ($(cat "$1/check.err"))" ;;
  esac
}
loader() {
  # shellcheck disable=SC2086
  (cd "$1" && $runner ../loader_probe.exe TALMOR.dll $ordinals >probe.out 2>probe.err) ||
    { echo "probe failed: $(head -c 200 "$1/probe.err")"; return; }
  tr -d '\r' <"$1/probe.out" >"$1/probe.txt"
  if grep -qx unloadable "$1/probe.txt" || ! grep -q ' found$' "$1/probe.txt"; then
    echo none
  elif [ "$(grep -c ' found$' "$1/probe.txt")" = "$(echo "$ordinals" | wc -w)" ]; then
    echo all
  else
    echo "absent $(sed -n 's/ absent$//p' "$1/probe.txt" | tr '\n' ' ' | sed 's/ $//')"
  fi
}

cases=0
while IFS= read -r name; do
  cases=$((cases + 1))
  want=$(sed -n "s/^$name: //p" "$verdicts")
  [ -n "$want" ] || { fail "$name: no recorded verdict"; continue; }
  got=$(checker "$name")
  echo "== $name: checker $got"
  [ "$got" = "$want" ] || fail "$name: the checker says \"$got\", the loader \"$want\""
  if [ -n "$probe" ]; then
    found=$(loader "$name")
    echo "   loader $found"
    [ "$found" = "$want" ] || fail "$name: the loader says \"$found\", recorded \"$want\""
  fi
done <cases
held=$(grep -vc '^#' "$verdicts")
[ "$held" = "$cases" ] || fail "loader_verdicts.txt holds $held modules, not $cases"

echo "$cases modules, $failed failed"
[ "$failed" = 0 ]
