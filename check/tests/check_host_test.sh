#!/bin/sh
# merdal-check --host on modules made for the test (make_test_dll: the whole
# entry list, entries left out, forwarders, a 64-bit module, a program, no
# export table), cut and foreign files, and on Windows the stand-in's own
# TALMOR.dll: for each, the exit status and the verdict on standard error,
# exactly, and the rows that matter of the list on standard output.
# Usage: check_host_test.sh ENTRIES TALMOR MAKE_TEST_DLL [RUNNER] PROGRAM
#   ENTRIES  host/talmor_entries.inc; TALMOR the stand-in's TALMOR.dll or ""
#   (RUNNER: Wine, for the .exe files)
set -u
entries=$1 talmor=$2 make=$3
shift 3
program=$*
runner=
[ $# -gt 1 ] && runner=$1
work=$(pwd)/check-host
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
$program --version >/dev/null 2>&1  # a fresh Wine prefix reports itself once, before the table

cases=0
failed=0
fail() {
  echo "FAIL $*"
  failed=$((failed + 1))
}
make_dll() {
  $runner "$make" "$@" || fail "make_test_dll $*"
}

# check FILE STATUS [OPTION...] <<verdict: merdal-check --host FILE [OPTION...]
# exits with STATUS and writes exactly the verdict to standard error.
check() {
  file=$1 status=$2
  shift 2
  cases=$((cases + 1))
  cat >"$file.expected"
  $program --host "$file" "$@" >"$file.out" 2>"$file.err"
  got=$?
  echo "== merdal-check --host $file $*: exit $got"
  sed 's/^/   /' "$file.err"
  [ "$got" = "$status" ] || fail "$file: exit status $got, not $status"
  cmp -s "$file.expected" "$file.err" || { fail "$file: the verdict differs:"; diff "$file.expected" "$file.err"; }
}

# rows FILE <<lines: the last check of FILE listed each of these lines, exactly.
rows() {
  while IFS= read -r row; do
    grep -qxF -- "$row" "$1.out" || fail "$1: no row: $row"
  done
}

# The list holds every entry, once, in the entry list's order.
n=$(grep -c '^TALMOR_ENTRY(' "$entries")
listed() {
  [ "$(sed -n '3,$s/│.*//p' "$1.out" | tr -d ' ')" = \
    "$(sed -n 's/^TALMOR_ENTRY(\([0-9]*\),.*/\1/p' "$entries")" ] || fail "$1: not every entry, in order"
}

make_dll complete.dll
check complete.dll 0 <<EOF
complete.dll: all $n entries merdal calls are present
EOF
listed complete.dll
[ "$(grep -c '│present│' complete.dll.out)" = "$n" ] || fail "complete.dll: not every row present"
rows complete.dll <<'EOF'
ordinal│entry                 │state  │first call    │if missing
  52256│GetTableDescriptor    │present│connect       │
  30005│TranslateSeException  │present│load          │
EOF

if [ -n "$talmor" ]; then
  cp "$talmor" TALMOR.dll
  check TALMOR.dll 0 <<EOF
TALMOR.dll: all $n entries merdal calls are present
EOF
  listed TALMOR.dll
fi

# One entry of each first call left out, and one only the box uses.
make_dll missing.dll --omit 52256 --omit 41399 --omit 52030 --omit 52541 --omit 20958 --omit 30005 --omit 52158
check missing.dll 1 <<EOF
missing.dll: of the $n entries merdal calls, $((n - 7)) present, 7 missing
EOF
listed missing.dll
rows missing.dll <<'EOF'
  52256│GetTableDescriptor    │missing│connect       │the box "POWAŻNY BŁĄD WTYCZKI" as the host connects merdal; after Ignore or Abort merdal refuses the host ("STOP!!!"): no Ctrl+1
  41399│ProfileAccess         │missing│start         │the box "POWAŻNY BŁĄD WTYCZKI" as merdal starts; Ignore: a fallback that does nothing and returns zero, Abort: the call left out; merdal starts all the same, the installation notice shown as far as it got
  52030│ShowError             │missing│start, refused│only when merdal cannot hook the register and so refuses to start: the box "POWAŻNY BŁĄD WTYCZKI" in place of "Program wymaga nowszej wtyczki!"
  52541│FilePrintf            │missing│Ctrl+1        │the box "POWAŻNY BŁĄD WTYCZKI" at the first Ctrl+1 that calls it; Ignore: a fallback that does nothing and returns zero (the export goes on or stops as on a failure of the host), Abort: the command ends there
  20958│WDialogBaseOp2        │missing│Ctrl+1        │the box "POWAŻNY BŁĄD WTYCZKI" when the host calls it on merdal's dialog object at Ctrl+1; the command ends there even after Ignore (the host's own operation has no fallback), and the host may report an error of its own
  30005│TranslateSeException  │missing│load          │Windows does not load merdal.dll at all (its one import at load)
  52158│ConvertCodePage       │missing│in the box    │no box of its own: merdal uses it only for the texts of the box "POWAŻNY BŁĄD WTYCZKI", which a host without it shows unconverted (its Polish letters wrong)
  52279│ScanNext              │present│Ctrl+1        │
EOF

check missing.dll 1 --csv <<EOF
missing.dll: of the $n entries merdal calls, $((n - 7)) present, 7 missing
EOF
[ "$(wc -l <missing.dll.out)" = $((n + 1)) ] || fail "missing.dll: not a CSV row an entry"
printf '%s\r\n' 'ordinal,entry,state,detail,first call,if missing' \
  '52256,GetTableDescriptor,missing,,connect,"the box ""POWAŻNY BŁĄD WTYCZKI"" as the host connects merdal; after Ignore or Abort merdal refuses the host (""STOP!!!""): no Ctrl+1"' \
  '52279,ScanNext,present,,export,' \
  "20958,WDialogBaseOp2,missing,,export,\"the box \"\"POWAŻNY BŁĄD WTYCZKI\"\" when the host calls it on merdal's dialog object at Ctrl+1; the command ends there even after Ignore (the host's own operation has no fallback), and the host may report an error of its own\"" |
  rows missing.dll

check missing.dll 1 --json <<EOF
missing.dll: of the $n entries merdal calls, $((n - 7)) present, 7 missing
EOF
[ "$(grep -c '^  {"ordinal": ' missing.dll.out)" = "$n" ] || fail "missing.dll: not a JSON entry an entry"
rows missing.dll <<EOF
{"file": "missing.dll", "module": "TALMOR.dll", "complete": false, "present": $((n - 7)), "missing": 7, "forwarded": 0, "damaged": 0,
  {"ordinal": 30005, "entry": "TranslateSeException", "state": "missing", "detail": "", "firstCall": "load", "ifMissing": "Windows does not load merdal.dll at all (its one import at load)"},
  {"ordinal": 52028, "entry": "ShowMessage", "state": "present", "detail": "", "firstCall": "export", "ifMissing": ""},
 ]}
EOF

# Forwarders: to the module itself by ordinal and by name (followed), to
# another module (not checked), in a loop, to a name the module lacks, and one
# that names no entry (the loader finds none there).
make_dll forwards.dll --forward 52003=TALMOR.#52279 --name 52465=SetTableOption \
  --forward 52034=talmor.dll.SetTableOption --forward 52278=KERNEL32.Sleep --forward 52281=TALMOR.#52033 \
  --forward 52033=TALMOR.#52281 --forward 52028=TALMOR.NoSuchEntry --forward 52029=TALMOR
check forwards.dll 1 <<EOF
forwards.dll: of the $n entries merdal calls, $((n - 5)) present, 2 missing, 1 forwarded to another module (not checked), 2 damaged
EOF
rows forwards.dll <<'EOF'
  52003│GetItemRegister       │present (forwarded to TALMOR.#52279)            │Ctrl+1        │
  52281│ScanEnd               │damaged (forwarded in a loop)                   │Ctrl+1        │the module is damaged: a call of this entry may crash the host
  52033│DialogControlData     │damaged (forwarded in a loop)                   │Ctrl+1        │the module is damaged: a call of this entry may crash the host
  52034│DialogRefresh         │present (forwarded to talmor.dll.SetTableOption)│Ctrl+1        │
  52028│ShowMessage           │missing (forwarded to TALMOR.NoSuchEntry)       │Ctrl+1        │the box "POWAŻNY BŁĄD WTYCZKI" at the first Ctrl+1 that calls it; Ignore: a fallback that does nothing and returns zero (the export goes on or stops as on a failure of the host), Abort: the command ends there; in a host merdal refuses, the box comes in place of its "STOP!!!" report
  52029│ShowMessageF          │missing (forwarded to TALMOR)                   │Ctrl+1        │the box "POWAŻNY BŁĄD WTYCZKI" at the first Ctrl+1 that calls it; Ignore: a fallback that does nothing and returns zero (the export goes on or stops as on a failure of the host), Abort: the command ends there; in a host merdal refuses, the box comes in place of its "STOP!!!" report
EOF
grep -F '  52278│ScanBegin             │forwarded to KERNEL32.Sleep ' forwards.dll.out |
  grep -qF '│Ctrl+1        │present only if that module has it; if not: the box "POWAŻNY BŁĄD WTYCZKI" at the first Ctrl+1' ||
  fail "forwards.dll: ScanBegin is not forwarded to KERNEL32"

# Hostile tables: the function count at its most (the addresses past the
# module's bytes and the bytes after the table taken for addresses; an
# ordinal below the base wraps round to an index far past the table), and an
# export directory far outside the module. The directory of a made module is
# at file offset 0x210, its place in the optional header at 184.
make_dll small.dll --just 52256 --just 52279 --just 52003
cp small.dll huge-count.dll
printf '\377\377\377\377' | dd of=huge-count.dll bs=1 seek=$((0x210 + 20)) conv=notrunc 2>/dev/null
check huge-count.dll 1 <<EOF
huge-count.dll: of the $n entries merdal calls, 3 present, 13 missing, $((n - 16)) damaged
EOF
rows huge-count.dll <<'EOF'
  52279│ScanNext              │present                                                      │Ctrl+1        │
  52281│ScanEnd               │damaged (its address lies outside the module)                │Ctrl+1        │the module is damaged: a call of this entry may crash the host
  52465│SetTableOption        │damaged (the export table's addresses lie outside the module)│Ctrl+1        │the module is damaged: a call of this entry may crash the host
EOF
cp small.dll far-directory.dll
printf '\377\377\377\177' | dd of=far-directory.dll bs=1 seek=184 conv=notrunc 2>/dev/null
check far-directory.dll 2 <<'EOF'
merdal-check: far-directory.dll is damaged: its export table lies outside the module's bytes
EOF

# 97 sections in the file header (at 0x46).
cp small.dll sections.dll
printf 'a' | dd of=sections.dll bs=1 seek=$((0x46)) conv=notrunc 2>/dev/null
check sections.dll 2 <<'EOF'
merdal-check: sections.dll is not a module Windows loads: 97 sections, Windows takes at most 96
EOF

# Not the host's TALMOR module: no export table, or another module's name
# (0x7F and the bytes above it shown escaped). Its name is TALMOR.DLL in any
# case.
make_dll no-exports.dll --no-exports
check no-exports.dll 2 <<'EOF'
merdal-check: no-exports.dll is not the host's TALMOR module (it exports nothing)
EOF
make_dll merdal-named.dll --module-name merdal.dll
check merdal-named.dll 2 <<'EOF'
merdal-check: merdal-named.dll is not the host's TALMOR module (it names itself merdal.dll)
EOF
make_dll odd-name.dll --module-name 'TALMOR\x7F\xC3\xA9.dll'
check odd-name.dll 2 <<'EOF'
merdal-check: odd-name.dll is not the host's TALMOR module (it names itself TALMOR\x7F\xC3\xA9.dll)
EOF
make_dll upper.dll --module-name TALMOR.DLL
check upper.dll 0 <<EOF
upper.dll: all $n entries merdal calls are present
EOF
if [ -n "$talmor" ]; then
  cp "$(dirname "$talmor")/merdal.dll" merdal.dll
  check merdal.dll 2 <<'EOF'
merdal-check: merdal.dll is not the host's TALMOR module (it names itself merdal.dll)
EOF
fi
for f in no-exports.dll merdal-named.dll odd-name.dll; do
  [ -s "$f.out" ] && fail "$f: a list on standard output"
done

# Not a regular file: refused before it is opened, so a FIFO without a
# writer cannot block the check.
mkfifo fifo.dll
cases=$((cases + 1))
timeout 60 $program --host fifo.dll >fifo.dll.out 2>fifo.dll.err
got=$?
echo "== merdal-check --host fifo.dll: exit $got"
[ "$got" = 2 ] || fail "fifo.dll: exit status $got, not 2"
[ "$(cat fifo.dll.err)" = "merdal-check: fifo.dll is not a regular file" ] || fail "fifo.dll: $(cat fifo.dll.err)"
if [ -n "$runner" ]; then devices="/dev/null NUL"; else devices=/dev/null; fi
for device in $devices; do
  cases=$((cases + 1))
  $program --host "$device" >device.out 2>device.err
  got=$?
  echo "== merdal-check --host $device: exit $got"
  [ "$got" = 2 ] || fail "$device: exit status $got, not 2"
  [ "$(cat device.err)" = "merdal-check: $device is not a regular file" ] || fail "$device: $(cat device.err)"
done

# A list that cannot be written is no verdict: exit 3, whatever the module.
for form in "" --csv --json; do
  for module in complete.dll missing.dll; do
    cases=$((cases + 1))
    # shellcheck disable=SC2086
    $program --host $module $form >/dev/full 2>full.err
    got=$?
    echo "== merdal-check --host $module $form >/dev/full: exit $got"
    [ "$got" = 3 ] || fail "$module $form to a full device: exit status $got, not 3"
    [ "$(cat full.err)" = "merdal-check: cannot write the output: No space left on device; no verdict" ] ||
      fail "$module $form to a full device: $(cat full.err)"
  done
done

# Files that are not a readable 32-bit Windows DLL.
make_dll x64.dll --pe32plus
check x64.dll 2 <<'EOF'
merdal-check: x64.dll is a 64-bit module (PE32+); the host and merdal are 32-bit: check the host's 32-bit TALMOR.DLL
EOF
make_dll program.exe --program
check program.exe 2 <<'EOF'
merdal-check: program.exe is a program, not a DLL
EOF
size=$(wc -c <complete.dll)
head -c 4000 complete.dll >cut-in-section.dll
check cut-in-section.dll 2 <<EOF
merdal-check: cut-in-section.dll is truncated: its headers and sections need $size bytes, the file has 4000
EOF
head -c 100 complete.dll >cut-in-headers.dll
check cut-in-headers.dll 2 <<'EOF'
merdal-check: cut-in-headers.dll is truncated: its headers and sections need 192 bytes, the file has 100
EOF
head -c 30 complete.dll >cut-in-mz.dll
check cut-in-mz.dll 2 <<'EOF'
merdal-check: cut-in-mz.dll is truncated: its headers and sections need 64 bytes, the file has 30
EOF
printf 'TALMOR.DLL\r\n' >text.dll
check text.dll 2 <<'EOF'
merdal-check: text.dll is not a Windows module (no MZ header)
EOF
: >empty.dll
check empty.dll 2 <<'EOF'
merdal-check: empty.dll is not a Windows module (no MZ header)
EOF
# An MZ program of its own: the PE header's place (offset 0x3C) holds 0.
{ printf 'MZ'; head -c 126 /dev/zero; } >dos.exe
check dos.exe 2 <<'EOF'
merdal-check: dos.exe is not a PE module (an MZ file without a PE header of a known form)
EOF
check absent.dll 2 <<'EOF'
merdal-check: cannot open absent.dll: No such file or directory
EOF
mkdir folder.dll
check folder.dll 2 <<'EOF'
merdal-check: folder.dll is a folder, not a file
EOF
for f in x64.dll program.exe cut-in-section.dll text.dll absent.dll; do
  [ -s "$f.out" ] && fail "$f: a list on standard output"
done

# Bad usage: its own message, exit 2.
usage() {
  status=$1 want=$2
  shift 2
  cases=$((cases + 1))
  $program "$@" >usage.out 2>usage.err
  got=$?
  echo "== merdal-check $*: exit $got"
  [ "$got" = "$status" ] || fail "merdal-check $*: exit status $got, not $status"
  [ "$(head -n 1 usage.err)" = "$want" ] || fail "merdal-check $*: $(head -n 1 usage.err)"
}
usage 2 'merdal-check: --host needs the module'"'"'s file (TALMOR.DLL)' --host
usage 2 'merdal-check: --csv and --json exclude each other' --csv --json --host complete.dll
usage 2 'merdal-check: --host checks a module, not DOWODY.TXT as well' --host complete.dll DOWODY.TXT
usage 2 'merdal-check: one module at a time' --host complete.dll --host missing.dll
usage 2 'merdal-check: unknown option --all' --host complete.dll --all
usage 0 '' --host complete.dll --help
grep -q '^usage: merdal-check --host FILE \[--csv | --json\]' usage.out || fail "--help does not tell of --host"

echo "$cases cases, $failed failed"
[ "$failed" = 0 ]
