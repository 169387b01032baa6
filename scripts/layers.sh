#!/bin/sh
# The layers of the source tree: every #include of a project file, taken as an
# edge from the including file's folder to the included file's, must be one
# the table below allows. Prints each include that runs another way (file,
# line, the edge) and exits 1; an include from a folder that the table does
# not place is a fault too. --edges prints the edges the includes make, with how
# many includes make each.
#
#   scripts/layers.sh [--edges] [SOURCE_DIR]
set -eu
edges=0
if [ "${1:-}" = --edges ]; then
  edges=1
  shift
fi
src=${1:-$(dirname "$0")/..}
cd "$src"

# A folder may include itself and the folders after its name. The product:
# plugin over export, over resources, over host, over platform; support
# serves them all; the product never includes standin/. A folder's tests
# include what the folder may and the folder, and the product's tests the
# stand-in host and the reader of DOWODY.TXT too; the stand-in host sits over
# the product's host interface (and the ids of its dialogs) and the Windows
# functions beside it; the runner's and the terminal's tests make links as the
# stand-in's own do.
product='plugin export resources host platform support'
talmor='standin/talmor standin/talmor/dialogs standin/talmor/register'
standin="standin/harness $talmor standin/winapi"
table=$(
  cat <<EOF
support:
platform: support
host: platform support
resources: host platform support
export: resources host platform support
plugin: export resources host platform support
format: support
check: format host support
standin/winapi: support
standin/talmor/register: resources host support
standin/talmor/dialogs: standin/talmor/register host support
standin/talmor: standin/talmor/dialogs standin/talmor/register standin/winapi host support
standin/harness: $talmor standin/winapi format host platform support
standin/runner: standin/harness $talmor format host support
standin/terminal: standin/harness $talmor format host support
bench: $standin format host platform support
fuzz: check $standin format host platform support
platform/tests: platform support
host/tests: $product $standin format
resources/tests: $product $standin format
export/tests: $product $standin format
plugin/tests: $product $standin format
format/tests: format support
check/tests: check format host support
standin/talmor/register/tests: standin/talmor/register host support
standin/talmor/dialogs/tests: standin/talmor/dialogs standin/talmor/register resources host support
standin/talmor/tests: $talmor standin/winapi host platform support
standin/harness/tests: $standin format host platform support
standin/runner/tests: standin/runner standin/talmor/tests standin/harness $talmor format host support
standin/terminal/tests: standin/terminal standin/talmor/tests standin/harness $talmor resources format host support
bench/tests: bench host platform support
release/tests: plugin support
EOF
)

# The project's sources: C, C++, assembler and what they include, outside the
# build trees and hidden folders.
find . \( -path './build*' -o -name '.*' ! -name . \) -prune -o -type f \
  \( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.S' -o -name '*.inc' -o -name '*.in' -o -name '*.rc' \) \
  -print | sed 's|^\./||' | LC_ALL=C sort >"${TMPDIR:-/tmp}/layers.$$"
trap 'rm -f "${TMPDIR:-/tmp}/layers.$$"' EXIT INT TERM

# shellcheck disable=SC2016
printf '%s\n' "$table" | LC_ALL=C awk -v edges="$edges" -v list="${TMPDIR:-/tmp}/layers.$$" '
  function folder(path) { return path ~ /\// ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : "." }
  # The included path as seen from the source tree: one relative to the
  # including file (./x, ../x) is resolved against its folder.
  function resolved(inc, from,    n, parts, out, i, k) {
    if (inc !~ /^\.\.?\//) return inc
    n = split(from "/" inc, parts, "/")
    k = 0
    for (i = 1; i <= n; ++i) {
      if (parts[i] == "." || parts[i] == "") continue
      if (parts[i] == "..") { if (k > 0) --k; continue }
      out[++k] = parts[i]
    }
    inc = out[1]
    for (i = 2; i <= k; ++i) inc = inc "/" out[i]
    return inc
  }
  {
    name = $1
    sub(/:$/, "", name)
    placed[name] = 1
    allowed[name, name] = 1
    for (i = 2; i <= NF; ++i) allowed[name, $i] = 1
    split(name, first, "/")
    top[first[1]] = 1
  }
  END {
    faults = 0
    while ((getline file < list) > 0) {
      from = folder(file)
      line = 0
      while ((getline text < file) > 0) {
        ++line
        if (text !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) continue
        inc = text
        sub(/^[ \t]*#[ \t]*include[ \t]*/, "", inc)
        quoted = substr(inc, 1, 1) == "\""
        inc = substr(inc, 2)
        sub(/[">].*$/, "", inc)
        inc = resolved(inc, from)
        # A bare name is the including folder'\''s own file or one the build
        # generates; <...> is a project file only when it starts with one of
        # its folders.
        if (inc !~ /\//) continue
        split(inc, part, "/")
        if (!quoted && !(part[1] in top)) continue
        to = folder(inc)
        ++count[from " -> " to]
        if (!(from in placed)) {
          if (!(from in unplaced)) print "layers: " file ":" line ": " from "/ has no place in the layers"
          unplaced[from] = 1
          ++faults
        } else if (!((from, to) in allowed)) {
          print "layers: " file ":" line ": includes \"" inc "\": " from "/ may not include " to "/"
          ++faults
        }
      }
      close(file)
    }
    if (edges) for (e in count) printf "%6d %s\n", count[e], e | "LC_ALL=C sort -k2"
    close("LC_ALL=C sort -k2")
    if (faults) {
      print "layers: " faults " include(s) against the layers (scripts/layers.sh lists what each folder may include)"
      exit 1
    }
  }'
