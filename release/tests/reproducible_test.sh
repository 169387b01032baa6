#!/bin/sh
# Builds the release zip twice more, each time in a fresh build tree of its own
# (so at other paths), and compares both with the zip of this build: the same
# bytes, entry for entry.
# Usage: reproducible_test.sh SOURCE TOOLCHAIN ZIP WORK
set -u
source=$1 toolchain=$2 zip=$3 work=$4
name=$(basename "$zip")
rm -rf "$work"
mkdir -p "$work"
for tree in first second; do
  log="$work/$tree.log"
  echo "== a fresh build in $work/$tree"
  if ! { cmake -S "$source" -B "$work/$tree" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
           -DCMAKE_BUILD_TYPE=Release && cmake --build "$work/$tree" --target release_zip -j8; } >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "FAIL: the build in $work/$tree failed"
    exit 1
  fi
done

unzip -lv "$zip"
failed=0
for tree in first second; do
  other="$work/$tree/$name"
  if cmp "$zip" "$other"; then
    echo "$tree build: $name the same, $(wc -c <"$other") bytes, sha256 $(sha256sum <"$other" | cut -d' ' -f1)"
  else
    failed=1
    echo "FAIL: $name of the $tree build differs from $zip"
    for entry in $(unzip -Z1 "$zip"); do
      unzip -p "$zip" "$entry" | cmp -s - "$work/$tree/release/stage/$entry" || echo "  $entry differs"
    done
  fi
done
[ $failed = 0 ] && echo "release: 2 passed, 0 failed"
exit $failed
