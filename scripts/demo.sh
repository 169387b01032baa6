#!/bin/sh
# Builds the native target if needed and runs the plug-in in the stand-in host
# on the bundled sample register (sample/register.json) with the scripted
# session of sample/session.json: what the host's user would see.
#
#   scripts/demo.sh [--win32] [runner options]
#
# --win32 runs the same on the real merdal.dll: the Windows build under Wine,
# quietly, with the same output. Any runner options may follow, e.g.
# --session FILE, --fixture FILE --command 231:805 --dialog SCRIPT, or
# --keep-state to run the sample session again on what the last run left.
# Options without a --session or a --command of their own run the sample
# session with them. The host's folder is build/demo-host (build/demo-host-win32),
# made by the runner; each delivery is kept in its outbox/, numbered.
set -eu
cd "$(dirname "$0")/.."

preset=native
if [ "${1:-}" = --win32 ]; then
  preset=win32
  shift
fi

# The session: the sample's, unless the options give commands of their own.
session=sample/session.json
for arg in "$@"; do
  case $arg in --session | --command) session= ;; esac
done
if [ -n "$session" ]; then set -- --session "$session" "$@"; fi

# MERDAL_DEMO_RUNNER: a native merdal-host already built (the demo's own test
# gives the one of its build), run as the demo runs it, nothing built.
if [ -n "${MERDAL_DEMO_RUNNER:-}" ]; then
  exec "$MERDAL_DEMO_RUNNER" --dir build/demo-host "$@"
fi
scripts/install-deps.sh

# Quiet when there is nothing to build; the first build takes about a minute
# and says so. A failed build shows the end of its log.
mkdir -p build
log=build/demo-build-$preset.log
if [ ! -f "build/$preset/build.ninja" ]; then
  echo "demo: building the $preset target for the first time (this takes a while)..." >&2
elif ! ninja -C "build/$preset" -n 2>/dev/null | grep -q "no work to do"; then
  echo "demo: building the $preset target..." >&2
fi
if ! { cmake --preset "$preset" && cmake --build --preset "$preset"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "demo: the build failed; its whole log is $log" >&2
  exit 1
fi

if [ "$preset" = native ]; then
  exec build/native/standin/runner/merdal-host --dir build/demo-host "$@"
fi

# Wine: a prefix of the build tree's own, made before the run so that its
# making says nothing; no debug channels, no Mono or Gecko installers. The
# program's CR LF line ends are shown as the native run's.
WINEPREFIX=$(pwd)/build/win32/wineprefix
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  echo "demo: preparing Wine in $WINEPREFIX..." >&2
  wineboot -i >/dev/null 2>&1 || true
fi
status=$(mktemp)
trap 'rm -f "$status"' EXIT
{ wine build/win32/bin/merdal-host.exe --dir build/demo-host-win32 "$@" || echo $? >"$status"; } | tr -d '\r'
[ ! -s "$status" ] || exit "$(cat "$status")"
