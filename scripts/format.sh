#!/bin/sh
# Formats the project's own C and C++ files (those git tracks, so nothing of
# build/) with the style of .clang-format, in place. With --check it changes
# nothing: it lists the files whose formatting differs and exits 1 when there
# is any. Exit 2 for bad usage, a missing clang-format or a file it could not
# format. CLANG_FORMAT names another clang-format to use.
set -eu

usage="usage: scripts/format.sh [--check]"
check=0
case $# in
  0) ;;
  1) if [ "$1" = --check ]; then check=1; else echo "$usage" >&2; exit 2; fi ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

cd "$(dirname "$0")/.."
tool=${CLANG_FORMAT:-clang-format}
if ! command -v "$tool" >/dev/null 2>&1; then
  echo "format.sh: $tool not found (Debian package clang-format)" >&2
  exit 2
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format.sh: not a git checkout: the files to format are those git tracks" >&2
  exit 2
fi

# The .inc entry lists and the assembler's includes are macro tables, laid
# out by hand; they are left alone.
files=$(git ls-files -- '*.c' '*.cpp' '*.h')

formatted=$(mktemp)
trap 'rm -f "$formatted"' EXIT
status=0
for f in $files; do
  if [ "$check" = 1 ]; then
    if ! "$tool" --style=file "$f" >"$formatted"; then
      echo "format.sh: $tool failed on $f" >&2
      exit 2
    fi
    if ! cmp -s "$f" "$formatted"; then
      echo "$f"
      status=1
    fi
  elif ! "$tool" --style=file -i "$f"; then
    echo "format.sh: $tool failed on $f" >&2
    exit 2
  fi
done
exit $status
