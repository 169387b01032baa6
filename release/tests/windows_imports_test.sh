#!/bin/sh
# Reads the shipped files' import tables (objdump -p) and fails unless each
# runs on Windows XP SP3: every import on the list of what may be imported
# (release/windows_imports.txt), none needing a later Windows, no delayed
# imports the list would not see, and OS and subsystem version 5.1 in the PE
# header. Names each import at fault. And their floating point is the x87's,
# as the host's own code has it: no SSE register in their code, read from
# CODE, the same file before it was stripped, where the symbols tell code from
# the data that the linker lays into .text. Prints a line a file.
# Usage: windows_imports_test.sh LIST FILE=CODE...
set -u
list=$1
shift
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
[ -r "$list" ] || { echo "cannot read the list $list"; exit 2; }
fail=0
used=
for pair in "$@"; do
  file=${pair%%=*}
  code=${pair#*=}
  name=$(basename "$file")
  tables=$("$objdump" -p "$file") || { echo "$name: cannot read its tables"; fail=1; continue; }
  problems=$(echo "$tables" | awk -v name="$name" -v list="$list" '
    function rank(w) {
      for (i = 1; i <= ranks; i++) if (order[i] == w) return i
      return 0
    }
    BEGIN {
      ranks = split("2000 XP XP-SP1 XP-SP2 XP-SP3 Vista 7 8 8.1 10", order, " ")
      while ((getline line < list) > 0) {
        if (line ~ /^[[:space:]]*(#|$)/) continue
        n = split(line, f, /[[:space:]]+/)
        if (n != 3 || (f[3] != "host" && rank(f[3]) == 0)) { print "the list: not MODULE FUNCTION WINDOWS: " line; bad = 1; continue }
        windows[toupper(f[1]) " " f[2]] = f[3]
      }
    }
    /^[A-Za-z]+(OSystem|Subsystem)Version\t/ { version[$1] = $2 }
    /^Entry d / && $3 != "00000000" { print "delayed imports, which this test does not read" }
    /^The Import Tables/ { inside = 1; next }
    /^The / { inside = 0 }
    inside && /^\tDLL Name: / { module = $3; next }
    inside && module != "" && /^\t[0-9a-f]+\t *[0-9]+ +[^ ]+/ {
      what = $3 == "<none>" ? "#" $2 : $3
      key = toupper(module) " " what
      count++
      modules[module] = 1
      print "used " key
      if (!(key in windows)) print module " " what ": not on the list of what may be imported"
      else if (windows[key] != "host" && rank(windows[key]) > rank("XP-SP3"))
        print module " " what ": needs Windows " windows[key] ", newer than Windows XP SP3"
    }
    END {
      os = version["MajorOSystemVersion"] "." version["MinorOSystemVersion"]
      sub_ = version["MajorSubsystemVersion"] "." version["MinorSubsystemVersion"]
      if (os != "5.1") print "OS version " os " in the PE header, not 5.1"
      if (sub_ != "5.1") print "subsystem version " sub_ " in the PE header, not 5.1"
      if (count == 0) print "no imports read"
      m = ""
      for (x in modules) m = m " " x
      print "ok " count m
    }' )
  # The linker lays the exception tables (.gcc_except_table) into .text, and
  # their bytes, disassembled as code, can read as anything: they are data.
  sse=$("$objdump" -d "$code" | awk '/^[0-9a-f]+ <.*>:$/ { data = ($2 ~ /^<\.gcc_except_table/) }
    !data && /%xmm/ { n++ } END { print n + 0 }')
  [ "$sse" = 0 ] || problems="$problems
$sse instructions on SSE registers: the floating point is not the x87's alone"
  used="$used
$(echo "$problems" | sed -n 's/^used //p')"
  problems=$(echo "$problems" | grep -v '^used ')
  echo "$problems" | grep -v '^ok ' | sed "s/^/$name: /"
  if echo "$problems" | grep -qv '^ok '; then
    fail=1
  else
    found=$(echo "$problems" | sed -n 's/^ok //p')
    modules=$(echo "${found#* }" | tr ' ' '\n' | sort | tr '\n' ' ')
    echo "$name: OS and subsystem version 5.1; ${found%% *} imports from ${modules}all on the list, none newer than Windows XP SP3; no SSE register in its code"
  fi
done
# The list stays as short as what is shipped: an entry that no file imports
# any more goes, so that it cannot come back unreviewed. Those newer than XP
# SP3 stay as the reason a file that imports one fails.
unused=$(echo "$used" | awk -v list="$list" '
  NF { seen[$0] = 1 }
  END {
    while ((getline line < list) > 0) {
      if (line ~ /^[[:space:]]*(#|$)/) continue
      split(line, f, /[[:space:]]+/)
      if (f[3] ~ /^(Vista|7|8|8\.1|10)$/) continue
      if (!((toupper(f[1]) " " f[2]) in seen)) print f[1] " " f[2]
    }
  }')
if [ -n "$unused" ]; then
  echo "$unused" | sed 's/^/the list: imported by no file: /'
  fail=1
fi
exit $fail
