#!/bin/sh
# scripts/demo.sh with the runner of this build, in a host's folder of the
# test's own (a later --dir wins): without options it runs the sample session;
# --keep-state runs it again on what the last run left, and the outbox keeps
# every delivery of both runs under numbers of their own; options with a
# command of their own run that alone.
#
# usage: demo_keep_state.sh SOURCE_DIR MERDAL_HOST
set -eu
src=$1 runner=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export MERDAL_DEMO_RUNNER="$runner"
demo() { "$src/scripts/demo.sh" "$@" --dir "$work/host"; }
fail() { echo "FAILED: $1"; exit 1; }

demo >"$work/first.txt" || fail "the demo ended with status $?"
grep -q '^host: a fresh host' "$work/first.txt" || fail "the first run did not start afresh"
commands=$(grep -c '^== command ' "$work/first.txt" || true)
delivered=$(grep -c '^\[delivery: the host.s delivery step took' "$work/first.txt" || true)
[ "$commands" -gt 1 ] && [ "$delivered" -gt 1 ] || fail "the sample session ran $commands commands, $delivered deliveries"

demo --keep-state >"$work/kept.txt" || fail "the demo with --keep-state ended with status $?"
grep -q '^host: the host.s folder as the last run left it (--keep-state)' "$work/kept.txt" ||
  fail "--keep-state did not keep the folder"
[ "$(grep -c '^== command ' "$work/kept.txt" || true)" = "$commands" ] || fail "--keep-state did not run the sample session"
# The first dialog's picture as it opened: the options the first run left.
opened() { awk '/picture as the dialog opened:/ { p = 1; next } p && /the script.s keys/ { exit } p' "$1"; }
! opened "$work/first.txt" | grep -q ZAKL || fail "the first run did not start without options"
opened "$work/kept.txt" | grep -q ZAKL || fail "the options of the first run are not there"

numbered=$(ls "$work/host/outbox" | grep -c '^[0-9][0-9][0-9]-DOWODY\.TXT$' || true)
[ "$numbered" = $((2 * delivered)) ] || fail "the outbox keeps $numbered deliveries, not $((2 * delivered))"
last=$(printf '%03d-DOWODY.TXT' $((2 * delivered)))
cmp -s "$work/host/outbox/$last" "$work/host/outbox/DOWODY.TXT" || fail "$last is not the last delivery"

demo --command 232:805 >"$work/own.txt" || fail "the demo with a command of its own ended with status $?"
[ "$(grep -c '^== command ' "$work/own.txt" || true)" = 1 ] || fail "a command of its own ran with the sample session"
echo "the demo: the sample session, again with --keep-state ($numbered deliveries kept), a command of its own"
