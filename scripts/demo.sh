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
# made by the runner; each delivery is kept in its outbox/, numbered. The
# paths given (--session, --fixture, --dir, --plugin) are taken from the
# folder the demo is called in.
set -eu

usage() {
  cat <<'EOF'
usage: scripts/demo.sh [--win32] [merdal-host options]
Builds the native target if needed and runs the plug-in in the stand-in host
on the sample register with the sample session (sample/session.json),
printing what the host's user would see.

  --win32            the same on the real merdal.dll, the Windows build,
                     under Wine (host's folder build/demo-host-win32)
  --keep-state       run again on what the last run left in the host's folder
                     (build/demo-host); without it every run starts afresh
  --session FILE     another session; --fixture FILE --command 231:805
                     --dialog SCRIPT ... runs commands of its own (options
                     without a --session or --command run the sample session)
  --dir DIR          another host's folder
  --help             this text

Any other option of merdal-host may follow (merdal-host --help lists them).
Paths are taken from the folder the demo is called in.
EOF
}

# The options as the runner takes them, each path made absolute from the
# caller's folder (the demo runs in the source tree).
caller=$(pwd)
absolute() {
  case $1 in
    /*) printf '%s' "$1" ;;
    *) printf '%s/%s' "$caller" "$1" ;;
  esac
}
preset=native
session=sample/session.json
n=$#
while [ "$n" -gt 0 ]; do
  arg=$1
  shift
  n=$((n - 1))
  case $arg in
    --help | -h)
      usage
      exit 0
      ;;
    --win32)
      preset=win32
      continue
      ;;
    --session | --fixture | --dir | --plugin | --command | --dialog | --api-version | --tspr-size | --tspr-dok-size)
      if [ "$n" -gt 0 ]; then
        value=$1
        shift
        n=$((n - 1))
        case $arg in --session | --fixture | --dir | --plugin) value=$(absolute "$value") ;; esac
        case $arg in --session | --command) session= ;; esac
        set -- "$@" "$arg" "$value"
        continue
      fi
      ;;
  esac
  set -- "$@" "$arg"
done
if [ -n "${MERDAL_DEMO_RUNNER:-}" ]; then MERDAL_DEMO_RUNNER=$(absolute "$MERDAL_DEMO_RUNNER"); fi
cd "$(dirname "$0")/.."

# The session: the sample's, unless the options give commands of their own.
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
