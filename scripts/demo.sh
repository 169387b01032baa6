#!/bin/sh
# Builds the native target if needed and runs the plug-in in the stand-in host
# on the bundled sample register (sample/register.json) with the scripted
# session of sample/session.json: what the host's user would see. Any other
# runner options may follow, e.g. --session FILE or --fixture FILE.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
work=build/demo
rm -rf "$work"
if [ $# -eq 0 ]; then set -- --session sample/session.json; fi
exec build/native/standin/runner/merdal-host --dir "$work" "$@"
