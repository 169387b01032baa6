#!/bin/sh
# Builds the native target if needed and runs the plug-in in the stand-in host
# on the bundled sample register: what the host's user would see.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
work=build/demo
rm -rf "$work"
exec build/native/standin/runner/merdal-host --dir "$work" --command 232:805 --command 231:806 --acknowledge "$@"
