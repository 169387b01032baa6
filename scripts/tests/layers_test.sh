#!/bin/sh
# scripts/layers.sh on small trees of its own: each wrong include, however it
# is written, is named by file and line and fails the check; a tree of
# allowed includes passes.
#
# usage: layers_test.sh SOURCE_DIR
set -eu
layers="$1/scripts/layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
fail() { echo "FAILED: $1"; exit 1; }

# A tree whose includes all run the allowed way.
sound() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/platform" "$work/tree/host" "$work/tree/export" "$work/tree/plugin/tests" \
    "$work/tree/standin/harness" "$work/tree/support"
  echo '#include "support/s.h"' >"$work/tree/platform/p.h"
  printf '#include "platform/p.h"\n#include <vector>\n' >"$work/tree/host/h.h"
  echo '#include "host/h.h"' >"$work/tree/export/e.h"
  printf '#include "export/e.h"\n#include "merdal_version.h"\n#include "plugin/x.h"\n' >"$work/tree/plugin/x.cpp"
  : >"$work/tree/plugin/x.h"
  : >"$work/tree/support/s.h"
  echo '#include "host/h.h"' >"$work/tree/standin/harness/y.h"
  echo '#include "standin/harness/y.h"' >"$work/tree/plugin/tests/t.cpp"
}

sound
"$layers" "$work/tree" >"$work/out" 2>&1 || { cat "$work/out"; fail "a tree of allowed includes fails"; }

# file|line added at its top|what the fault names
while IFS='|' read -r file line expected; do
  sound
  mkdir -p "$(dirname "$work/tree/$file")"
  { echo "$line"; cat "$work/tree/$file" 2>/dev/null || true; } >"$work/new" && mv "$work/new" "$work/tree/$file"
  status=0
  "$layers" "$work/tree" >"$work/out" 2>&1 || status=$?
  [ "$status" = 1 ] || fail "$file with $line: status $status, not 1"
  grep -qF "$file:1: $expected" "$work/out" || { cat "$work/out"; fail "$file with $line: not named"; }
done <<'CASES'
platform/p.h|#include "host/h.h"|includes "host/h.h": platform/ may not include host/
host/h.h|#include "export/e.h"|includes "export/e.h": host/ may not include export/
export/e.h|#include "plugin/x.h"|includes "plugin/x.h": export/ may not include plugin/
plugin/x.cpp|#include "standin/harness/y.h"|includes "standin/harness/y.h": plugin/ may not include standin/harness/
platform/p.h|#include "../host/h.h"|includes "host/h.h": platform/ may not include host/
platform/p.h|#include <host/h.h>|includes "host/h.h": platform/ may not include host/
platform/p.h|  #  include "host/h.h"  // spaced|includes "host/h.h": platform/ may not include host/
host/tests/t.cpp|#include "bench/b.h"|includes "bench/b.h": host/tests/ may not include bench/
tools/n.cpp|#include "host/h.h"|tools/ has no place in the layers
CASES
echo "layers: allowed includes pass; each wrong one is named by file and line"
