#!/bin/sh
# scripts/demo.sh called from a folder of the user's, with the runner of this
# build: its --help, and the paths of --session, --fixture, --dir and
# --plugin taken from that folder (relative, with a blank in a name, or
# absolute), never from the source tree the demo runs in.
#
# usage: demo_paths.sh SOURCE_DIR MERDAL_HOST PLUGIN
set -eu
src=$1 runner=$2 plugin=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export MERDAL_DEMO_RUNNER="$runner"
fail() { echo "FAILED: $1"; exit 1; }
caller="$work/my folder"
mkdir -p "$caller/sub"
cd "$caller"

# --help: the demo's own options named, nothing run or made.
"$src/scripts/demo.sh" --help >"$work/help.txt" || fail "--help ended with status $?"
grep -q -- '--win32' "$work/help.txt" || fail "--help does not name --win32"
grep -q -- '--keep-state' "$work/help.txt" || fail "--help does not name --keep-state"
! grep -q '^host:' "$work/help.txt" || fail "--help ran the runner"
[ "$(ls -A "$caller")" = sub ] || fail "--help made something"

# A register of the caller's own, found by its contractor's name in the list.
cat >"$caller/own register.json" <<'JSON'
{ "registers": [ { "number": 805, "documents": [
  { "dNumber": "PA 1/2016", "contractorName": "Firma Spod Wolomina", "issueDate": "20160105",
    "documentKey": 1, "secondKey": 1,
    "items": [ { "itemName": "Kawa", "quantity": 1000, "price": 10000, "vatCode": 5 } ] } ] } ] }
JSON
cat >"$caller/own session.json" <<'JSON'
{ "fixture": "own register.json", "acknowledge": true,
  "commands": [ { "event": 231, "register": 805, "dialogs": [ "F12", "INS F12" ] } ] }
JSON
ln -s "$plugin" "$caller/own-plugin"

# name|options (a tab between options)|the folder the demo is called in|the host's folder it must make
while IFS='|' read -r name options from host; do
  old_ifs=$IFS
  IFS='	'
  # shellcheck disable=SC2086
  set -- $options
  IFS=$old_ifs
  status=0
  (cd "$caller/$from" && "$src/scripts/demo.sh" "$@") >"$work/$name.txt" 2>&1 || status=$?
  [ "$status" = 0 ] || { cat "$work/$name.txt"; fail "$name: status $status"; }
  grep -q 'Firma Spod Wolomina' "$work/$name.txt" || { cat "$work/$name.txt"; fail "$name: not the caller's register"; }
  [ -f "$caller/$host/outbox/DOWODY.TXT" ] || fail "$name: no delivery in $caller/$host"
done <<CASES
session|--session	own session.json	--dir	host1|.|host1
fixture|--fixture	../own register.json	--command	231:805	--dialog	F12	--dialog	INS F12	--dir	../host2|sub|host2
absolute|--session	$caller/own session.json	--dir	$caller/host3|sub|host3
plugin|--plugin	../own-plugin	--session	../own session.json	--dir	host4|sub|sub/host4
CASES
grep -q "^host: loaded $caller/sub/../own-plugin" "$work/plugin.txt" || fail "--plugin: not the caller's plug-in"
[ ! -e "$src/host1" ] && [ ! -e "$src/build/host2" ] && [ ! -e "$src/sub" ] || fail "a path was taken from the source tree"

# A file the caller's folder lacks is named with that folder.
status=0
"$src/scripts/demo.sh" --session missing.json >"$work/missing.txt" 2>&1 || status=$?
[ "$status" = 2 ] || fail "a missing session: status $status, not 2"
grep -qF "$caller/missing.json" "$work/missing.txt" || fail "a missing session is not named from the caller's folder"
echo "the demo: --help names its options; paths from the caller's folder, relative, absolute, with blanks"
