#!/bin/sh
# merdal-check --host on modules made for the test (make_test_dll: the whole
# entry list, entries left out, forwarders, a 64-bit module, a program, no
# export table), cut and foreign files, and on Windows the stand-in's own
# TALMOR.dll: for each, the exit status and the verdict where it goes (after
# a table written to a file or a pipe, else on standard error), exactly, and
# the rows that matter of the list on standard output. The .exe
# ends every line it writes with CR LF, natively LF (the CSV's own CR LF
# either way): each verdict expected is compared with those ends, and each
# list of the .exe is checked for them and then read as the native one.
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
cr=
case "$program" in *.exe) cr=$(printf '\r') ;; esac
# ends <text: the text with each line ended as the program ends it.
ends() { if [ -n "$cr" ]; then sed "s/\r*\$/$cr/"; else cat; fi; }

cases=0
failed=0
fail() {
  echo "FAIL $*"
  failed=$((failed + 1))
}
make_dll() {
  $runner "$make" "$@" || fail "make_test_dll $*"
}

# split_report REPORT LIST VERDICT: a table's report as the program writes it
# to a file or a pipe, the list up to its last blank line, the verdict after
# it (the verdict has no blank line; the notes come after one of their own).
split_report() {
  last=$(grep -n "^$cr\$" "$1" | tail -n 1 | cut -d: -f1)
  if [ -z "$last" ]; then
    fail "$1: no blank line before a verdict"
    : >"$2"
    cp "$1" "$3"
  else
    head -n $((last - 1)) "$1" >"$2"
    tail -n +$((last + 1)) "$1" >"$3"
  fi
}

# check FILE STATUS [OPTION...] <<verdict: merdal-check --host FILE [OPTION...]
# exits with STATUS and writes exactly the verdict where it goes when neither
# standard output nor standard error is a console: with a table, after the
# list and a blank line on standard output (nothing on standard error); with
# --csv or --json, on standard error. With STATUS 2 there is no list: the
# refusal is on standard error. FILE.out is left holding the list alone.
check() {
  file=$1 status=$2
  shift 2
  cases=$((cases + 1))
  ends >"$file.expected"
  $program --host "$file" "$@" >"$file.out" 2>"$file.err"
  got=$?
  echo "== merdal-check --host $file $*: exit $got"
  verdict=$file.err
  case "$status: $* " in
    2:* | *" --csv "* | *" --json "*) ;;
    *)
      split_report "$file.out" "$file.list" "$file.verdict"
      mv "$file.list" "$file.out"
      [ -s "$file.err" ] && { fail "$file: with a table, on standard error:"; cat "$file.err"; }
      verdict=$file.verdict
      ;;
  esac
  sed 's/^/   /' "$verdict"
  [ "$status" = 2 ] && [ -s "$file.out" ] && fail "$file: a refusal, and a list on standard output"
  [ "$got" = "$status" ] || fail "$file: exit status $got, not $status"
  cmp -s "$file.expected" "$verdict" || { fail "$file: the verdict differs:"; diff "$file.expected" "$verdict"; }
  if [ -n "$cr" ] && [ -s "$file.out" ]; then
    [ "$(grep -vc "\(^\|[^$cr]\)$cr\$" "$file.out")" = 0 ] &&
      [ "$(grep -c '' "$file.out")" = "$(wc -l <"$file.out")" ] ||
      fail "$file $*: a line of the list not ended with CR LF, once"
    case " $* " in *" --csv "*) ;; *) sed -i "s/$cr\$//" "$file.out" ;; esac
    # A table begins with a UTF-8 byte-order mark, for Notepad; CSV and JSON do not.
    case " $* " in
      *" --csv "* | *" --json "*) [ "$(head -c 3 "$file.out" | od -An -tx1 | tr -d ' ')" != efbbbf ] ;;
      *) [ "$(head -c 3 "$file.out" | od -An -tx1 | tr -d ' ')" = efbbbf ] && sed -i '1s/^\xEF\xBB\xBF//' "$file.out" ;;
    esac || fail "$file $*: a byte-order mark where none belongs, or none before the table"
  fi
}

# rows FILE <<lines: the last check of FILE listed each of these lines, exactly.
rows() {
  while IFS= read -r row; do
    grep -qxF -- "$row" "$1.out" || fail "$1: no row: $row"
  done
}

# The list holds every entry, once, in the entry list's order; the table
# fits an 80-column console (no line of more than 79 characters), each note
# under it is given once, and the rows name the notes 1 to N.
n=$(grep -c '^TALMOR_ENTRY(' "$entries")
listed() {
  [ "$(sed -n '3,$s/│.*//p' "$1.out" | tr -d ' ')" = \
    "$(sed -n 's/^TALMOR_ENTRY(\([0-9]*\),.*/\1/p' "$entries")" ] || fail "$1: not every entry, in order"
  [ "$(LC_ALL=C.UTF-8 wc -L <"$1.out")" -le 79 ] || fail "$1: a line of more than 79 characters"
  [ -z "$(notes "$1" | sort | uniq -d)" ] || fail "$1: a note given twice"
  [ "$(sed -n '3,$s/.*│ *//p' "$1.out" | grep . | sort -un | tr '\n' ' ')" = \
    "$(notes "$1" | awk '{ printf "%d ", NR }')" ] || fail "$1: the rows do not name the notes 1 to N"
}

# The notes under the table, each in one line, without its number.
notes() {
  sed -n '/^$/,$p' "$1.out" | awk '
    /^ *[0-9]+\. / { if (t != "") print t; sub(/^ *[0-9]+\. /, ""); t = $0; next }
    /^ / { sub(/^ +/, ""); t = t " " $0 }
    END { if (t != "") print t }'
}

# noted FILE <<lines "ORDINAL NOTE": the entry's row names that note.
noted() {
  while IFS= read -r line; do
    ordinal=${line%% *} want=${line#* }
    number=$(grep "^ *$ordinal│" "$1.out" | sed 's/.*│ *//')
    got=
    [ -n "$number" ] && got=$(notes "$1" | sed -n "${number}p")
    [ "$got" = "$want" ] || fail "$1: the note of $ordinal is: $got"
  done
}

make_dll complete.dll
check complete.dll 0 <<EOF
complete.dll: all $n entries merdal calls are present
EOF
listed complete.dll
[ "$(grep -c '│present│' complete.dll.out)" = "$n" ] || fail "complete.dll: not every row present"
[ "$(wc -l <complete.dll.out)" = $((n + 2)) ] || fail "complete.dll: notes under a table of present entries"
rows complete.dll <<'EOF'
ordinal│entry                 │state  │first call   │note
  52256│GetTableDescriptor    │present│connect      │
  30005│TranslateSeException  │present│load         │
  20902│WDialogBaseConstruct  │present│any command  │
EOF

if [ -n "$talmor" ]; then
  cp "$talmor" TALMOR.dll
  check TALMOR.dll 0 <<EOF
TALMOR.dll: all $n entries merdal calls are present
EOF
  listed TALMOR.dll
fi

# One entry of each first call left out (and of those that give back to the
# host), and one only the box uses: the table, its notes, and the CSV and the
# JSON in the same words.
make_dll missing.dll --omit 52256 --omit 41399 --omit 52023 --omit 52030 --omit 20902 --omit 20903 --omit 52541 \
  --omit 21287 --omit 20917 --omit 20958 --omit 21294 --omit 30005 --omit 52158
# The summary: the counts, the first eight met by number and name, and what
# to do, the first one met deciding why.
missing_summary() {  # FILE
  cat <<EOF
$1: of the $n entries merdal calls, $((n - 13)) present, 13 missing
  missing: 30005 TranslateSeException, 52256 GetTableDescriptor,
           41399 ProfileAccess, 52023 RunBuiltinDialog, 52030 ShowError,
           20902 WDialogBaseConstruct, 20903 WDialogBaseDestruct,
           52541 FilePrintf and 5 more (see the list)
Do not install merdal beside this host: Windows would not load merdal.dll.
Install the merdal release for this version of the program, or update the
program; give merdal's supplier the list (--csv).
EOF
}
missing_summary missing.dll | check missing.dll 1
listed missing.dll
rows missing.dll <<'EOF'
  52256│GetTableDescriptor    │missing│connect      │   1
  52023│RunBuiltinDialog      │missing│notice       │   2
  52030│ShowError             │missing│start refused│   3
  52541│FilePrintf            │missing│export       │   4
  41399│ProfileAccess         │missing│start        │   5
  21287│HostFree              │missing│export       │   7
  21294│HostDelete            │missing│host deletes │   8
  20902│WDialogBaseConstruct  │missing│any command  │  10
  20903│WDialogBaseDestruct   │missing│any command  │  11
  20917│WDialogBaseDispatchKey│missing│host calls   │  12
  20958│WDialogBaseOp2        │missing│host calls   │  13
  52279│ScanNext              │present│export       │
  20936│WDialogBaseDispatchRow│present│host calls   │
EOF
noted missing.dll <<'EOF'
52256 the box "POWAŻNY BŁĄD WTYCZKI" as the host connects merdal; after Ignore or Abort merdal refuses the host ("STOP!!!"): no Ctrl+1
52023 only while the installation notice is due ("Pytaj" in merdal.ini 0 or missing): the box "POWAŻNY BŁĄD WTYCZKI" as merdal starts, which it does all the same; after Ignore or Abort no notice is shown and none confirmed, so the box comes at every start
52030 only when merdal cannot hook the register and so refuses to start: the box "POWAŻNY BŁĄD WTYCZKI" in place of "Program wymaga nowszej wtyczki!"
52541 the box "POWAŻNY BŁĄD WTYCZKI" at the first export (Ctrl+1 in register 805 or 811) that calls it; Ignore: the export goes on, and the host takes the file to send it, reported as "Dokument został zapisany", though no line was written into it: it is empty; Abort: the export ends there, nothing sent, and every later one at the same call, without a box
41399 the box "POWAŻNY BŁĄD WTYCZKI" as merdal starts, which it does all the same; Ignore: the options are never loaded or stored (dialog 1003 opens empty at every Ctrl+1) and the installation notice comes at every start; Abort: no notice, and every later Ctrl+1 ends with no dialog, no message and no box
52158 no box of its own: merdal uses it only for the texts of the box "POWAŻNY BŁĄD WTYCZKI", which a host without it shows unconverted (its Polish letters wrong)
21287 the box "POWAŻNY BŁĄD WTYCZKI" at the first export (Ctrl+1 in register 805 or 811) that calls it, as merdal gives back what it had of the host; after Ignore or Abort the host keeps it (a block or a callback not given back) and merdal goes on
21294 only when the host deletes merdal's export object through its table (merdal destroys the object itself after every command, without it): the box "POWAŻNY BŁĄD WTYCZKI" then; after Ignore or Abort the object's storage stays with the host
30005 Windows does not load merdal.dll at all (its one import at load)
20902 the box "POWAŻNY BŁĄD WTYCZKI" at the first register command of any kind, before it is handed on (merdal makes its export object at every command); Ignore: merdal goes on; Abort: that command and every later one are only handed on, so every Ctrl+1 does nothing, silently
20903 the box "POWAŻNY BŁĄD WTYCZKI" at the end of the first register command of any kind, once it was handed on (merdal makes and destroys its export object at every command); after Ignore or Abort merdal goes on, the host's part of the object never destroyed
20917 the box "POWAŻNY BŁĄD WTYCZKI" when the host first calls it through merdal, in dialog 1002 of an export; Ignore: the dialog gets nothing from it (no rows listed, or no key handled: nothing to mark); Abort: the host meets an exception of its own (0xC06D007F, through its translator) in that and every later dialog 1002
20958 the box "POWAŻNY BŁĄD WTYCZKI" when the host first calls it on merdal's export object (in dialog 1002); after Ignore as after Abort the host meets an exception of its own (0xC06D007F, through its translator) at every call: merdal has no fallback for the host's own operation
EOF
# Each entry's first call, and its note, for the CSV and the JSON below.
sed -n '3,$s/^ *\([0-9]*\)│[^│]*│[^│]*│\([^│]*[^ │]\) *│.*/\1,\2/p' missing.dll.out >missing.dll.steps
for o in $(sed -n 's/^ *\([0-9]*\)│.*│ *[0-9][0-9]*$/\1/p' missing.dll.out); do
  number=$(grep "^ *$o│" missing.dll.out | sed 's/.*│ *//')
  echo "$o,$(notes missing.dll | sed -n "${number}p")"
done >missing.dll.notes

missing_summary missing.dll | check missing.dll 1 --csv
[ "$(wc -l <missing.dll.out)" = $((n + 1)) ] || fail "missing.dll: not a CSV row an entry"
printf '%s\r\n' 'ordinal,entry,state,detail,first call,if missing' \
  '52256,GetTableDescriptor,missing,,connect,"the box ""POWAŻNY BŁĄD WTYCZKI"" as the host connects merdal; after Ignore or Abort merdal refuses the host (""STOP!!!""): no Ctrl+1"' \
  '52279,ScanNext,present,,export,' \
  '30005,TranslateSeException,missing,,load,Windows does not load merdal.dll at all (its one import at load)' |
  rows missing.dll
# The same words as the table: no detail here, so the first five cells are plain.
[ "$(sed -n '2,$p' missing.dll.out | cut -d, -f1,5)" = "$(cat missing.dll.steps)" ] ||
  fail "missing.dll: the CSV's first calls are not the table's"

missing_summary missing.dll | check missing.dll 1 --json
[ "$(grep -c '^  {"ordinal": ' missing.dll.out)" = "$n" ] || fail "missing.dll: not a JSON entry an entry"
rows missing.dll <<EOF
{"file": "missing.dll", "module": "TALMOR.dll", "complete": false, "present": $((n - 13)), "missing": 13, "forwarded": 0, "damaged": 0,
  {"ordinal": 30005, "entry": "TranslateSeException", "state": "missing", "detail": "", "firstCall": "load", "ifMissing": "Windows does not load merdal.dll at all (its one import at load)"},
  {"ordinal": 52028, "entry": "ShowMessage", "state": "present", "detail": "", "firstCall": "export", "ifMissing": ""},
 ]}
EOF
[ "$(sed -n 's/^  {"ordinal": \([0-9]*\), .*"firstCall": "\([^"]*\)".*/\1,\2/p' missing.dll.out)" = \
  "$(cat missing.dll.steps)" ] || fail "missing.dll: the JSON's first calls are not the table's"
[ "$(sed -n 's/^  {"ordinal": \([0-9]*\), .*"ifMissing": "\(..*\)"}.*/\1,\2/p' missing.dll.out | sed 's/\\"/"/g')" = \
  "$(cat missing.dll.notes)" ] || fail "missing.dll: the JSON's notes are not the table's"

# Forwarders: to the module itself by ordinal and by name (followed), in a
# loop, to a name the module lacks, and one that names no entry (the loader
# finds none there).
make_dll forwards.dll --forward 52003=TALMOR.#52279 --name 52465=SetTableOption \
  --forward 52034=talmor.dll.SetTableOption --forward 52281=TALMOR.#52033 \
  --forward 52033=TALMOR.#52281 --forward 52028=TALMOR.NoSuchEntry --forward 52029=TALMOR
check forwards.dll 1 <<EOF
forwards.dll: of the $n entries merdal calls, $((n - 4)) present, 2 missing, 2 damaged
  missing: 52028 ShowMessage, 52029 ShowMessageF
  damaged: 52281 ScanEnd, 52033 DialogControlData
Do not install merdal: the module is damaged, and a call of a damaged entry may
crash the host. Install the program anew and check its TALMOR.DLL again.
EOF
listed forwards.dll
rows forwards.dll <<'EOF'
  52003│GetItemRegister       │present│export       │   1
  52281│ScanEnd               │damaged│export       │   2
  52033│DialogControlData     │damaged│export       │   2
  52034│DialogRefresh         │present│export       │   3
  52028│ShowMessage           │missing│export       │   4
  52029│ShowMessageF          │missing│export       │   5
EOF
noted forwards.dll <<'EOF'
52003 forwarded to TALMOR.#52279
52033 forwarded in a loop; the module is damaged: a call of this entry may crash the host
52034 forwarded to talmor.dll.SetTableOption
52028 forwarded to TALMOR.NoSuchEntry; the box "POWAŻNY BŁĄD WTYCZKI" at the first export (Ctrl+1 in register 805 or 811) that shows a message: in one that goes well, once the host took the file (DeliverFile), in place of "Dokument został zapisany"; after Ignore or Abort no export shows its outcome or its errors: when DOWODY.TXT is gone from the host's current folder the file was delivered (do not send it again), when it stays it was not; in a host merdal refuses, the box comes in place of its "STOP!!!" report
52029 forwarded to TALMOR; the box "POWAŻNY BŁĄD WTYCZKI" at the first export (Ctrl+1 in register 805 or 811) that calls it; Ignore: a fallback that does nothing and returns zero (the export goes on or stops as on a failure of the host), Abort: the export ends there, and every later one at the same call, without a box; in a host merdal refuses, the box comes in place of its "STOP!!!" report
EOF

# Forwards to other modules: an entry that is there, one that is not, a
# module that is not. On Windows each is followed into the module the loader
# would find, in the module's folder and then the system folder; natively
# there is no system folder, and each is left to the module it names.
make_dll others.dll --forward 52256=KERNEL32.Sleep --forward 51425=KERNEL32.NoSuchEntryAnywhere \
  --forward 52003=NOSUCHMODULE.Sleep
if [ -n "$cr" ]; then
  here="Z:$(echo "$work" | tr / '\\')" system='C:\windows\system32'
  sxs="a manifest of the host's may send Windows to another copy (side by side), which merdal-check does not read"
  check others.dll 1 <<EOF
others.dll: of the $n entries merdal calls, $((n - 2)) present, 2 missing
  missing: 51425 PrepareRegisterKey, 52003 GetItemRegister
Do not install merdal beside this host: the box "POWAŻNY BŁĄD WTYCZKI" would
come at Ctrl+1, and the export would not do all it should (the notes tell
what); after Ignore the file sent could hold wrong data. Install the merdal
release for this version of the program, or update the program; give merdal's
supplier the list (--csv).
EOF
  listed others.dll
  rows others.dll <<'EOF'
  52256│GetTableDescriptor    │present│connect      │   1
  51425│PrepareRegisterKey    │missing│export       │   2
  52003│GetItemRegister       │missing│export       │   3
EOF
  noted others.dll <<EOF
52256 forwarded to KERNEL32.Sleep: found in $system\\KERNEL32.dll; $sxs
EOF
  notes others.dll | grep -qF -- "forwarded to KERNEL32.NoSuchEntryAnywhere: $system\\KERNEL32.dll does not export it; $sxs; the box" ||
    fail "others.dll: no note of the entry the module lacks"
  notes others.dll | grep -qF -- "forwarded to NOSUCHMODULE.Sleep: no NOSUCHMODULE.dll in $here or in $system; Windows would look on in its own folder, the current folder and the PATH, which merdal-check does not; the box" ||
    fail "others.dll: no note of the module not found"
else
  check others.dll 1 <<EOF
others.dll: of the $n entries merdal calls, $((n - 3)) present, 3 forwarded to another module (not checked)
  forwarded: 52256 GetTableDescriptor, 51425 PrepareRegisterKey,
             52003 GetItemRegister
Install merdal only if the modules named in the list export what is forwarded
to them: merdal-check reads no other module; for each they lack, the note says
what the user meets.
EOF
  listed others.dll
  rows others.dll <<'EOF'
  52256│GetTableDescriptor    │forwarded│connect      │   1
  51425│PrepareRegisterKey    │forwarded│export       │   2
  52003│GetItemRegister       │forwarded│export       │   3
EOF
fi

# A forwarder longer than a line: its note is broken within the line.
make_dll long.dll --forward 52512=KERNEL32.$(printf 'A%.0s' $(seq 150))
if [ -n "$cr" ]; then
  check long.dll 1 <<EOF
long.dll: of the $n entries merdal calls, $((n - 1)) present, 1 missing
  missing: 52512 FormatVatRate
Do not install merdal beside this host: the box "POWAŻNY BŁĄD WTYCZKI" would
come at Ctrl+1, and the export would not do all it should (the notes tell
what); after Ignore the file sent could hold wrong data. Install the merdal
release for this version of the program, or update the program; give merdal's
supplier the list (--csv).
EOF
  state=missing
else
  check long.dll 1 <<EOF
long.dll: of the $n entries merdal calls, $((n - 1)) present, 1 forwarded to another module (not checked)
  forwarded: 52512 FormatVatRate
Install merdal only if the modules named in the list export what is forwarded
to them: merdal-check reads no other module; for each they lack, the note says
what the user meets.
EOF
  state=forwarded
fi
listed long.dll
rows long.dll <<EOF
  52512│FormatVatRate         │$state│export       │   1
   KERNEL32.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA
EOF

# The entries whose lack is their own: the outcome's message, the two the
# list's key callback calls, and those after whose Ignore the host takes a
# file of wrong data; all named when few, and the summary says why not to
# install.
make_dll lacks.dll --omit 52028 --omit 52033 --omit 52034 --omit 52179 --omit 52289 --omit 30520
check lacks.dll 1 <<EOF
lacks.dll: of the $n entries merdal calls, $((n - 6)) present, 6 missing
  missing: 52033 DialogControlData, 52034 DialogRefresh, 52028 ShowMessage,
           30520 ParseDate, 52289 GrossFromNet, 52179 RoundAmount
Do not install merdal beside this host: the box "POWAŻNY BŁĄD WTYCZKI" would
come at Ctrl+1, and the export would not do all it should (the notes tell
what); after Ignore the file sent could hold wrong data. Install the merdal
release for this version of the program, or update the program; give merdal's
supplier the list (--csv).
EOF
listed lacks.dll
noted lacks.dll <<'EOF'
52028 the box "POWAŻNY BŁĄD WTYCZKI" at the first export (Ctrl+1 in register 805 or 811) that shows a message: in one that goes well, once the host took the file (DeliverFile), in place of "Dokument został zapisany"; after Ignore or Abort no export shows its outcome or its errors: when DOWODY.TXT is gone from the host's current folder the file was delivered (do not send it again), when it stays it was not; in a host merdal refuses, the box comes in place of its "STOP!!!" report
52033 the box "POWAŻNY BŁĄD WTYCZKI" at the first INS or Ctrl+INS in the list of documents (dialog 1002) of an export, where merdal reads the list's current row through it; after Ignore or Abort the dialog stays open, INS and Ctrl+INS mark nothing, and when it is closed (F12 or Esc) the export ends without a message, nothing sent; and so every later export, without a box
52034 the box "POWAŻNY BŁĄD WTYCZKI" at the first INS or Ctrl+INS in the list of documents (dialog 1002) of an export, where merdal redraws the list through it after a mark; Ignore: the keys mark, but the list is not redrawn, so the marks and the moved cursor do not show, and F12 sends the documents marked; Abort: the dialog stays open, nothing redrawn, and when it is closed (F12 or Esc) the export ends without a message, nothing sent; and so every later export, without a box
52179 the box "POWAŻNY BŁĄD WTYCZKI" at the first export (Ctrl+1 in register 805 or 811) that calls it; Ignore: the export goes on, and the host takes the file to send it, reported as "Dokument został zapisany", though every price in it is 0.00; Abort: the export ends there, nothing sent, and every later one at the same call, without a box
52289 the box "POWAŻNY BŁĄD WTYCZKI" at the first export (Ctrl+1 in register 805 or 811) that calls it; Ignore: the export goes on, and the host takes the file to send it, reported as "Dokument został zapisany", though every item of a document with net prices has the price 0.00 in it (its gross amount never worked out); Abort: the export ends there, nothing sent, and every later one at the same call, without a box
30520 the box "POWAŻNY BŁĄD WTYCZKI" at the first export (Ctrl+1 in register 805 or 811) that calls it; Ignore: the export goes on, and the host takes the file to send it, reported as "Dokument został zapisany", though every date in it is 00000000; Abort: the export ends there, nothing sent, and every later one at the same call, without a box
EOF
make_dll lacks2.dll --omit 52512 --omit 30908 --omit 52003
check lacks2.dll 1 <<EOF
lacks2.dll: of the $n entries merdal calls, $((n - 3)) present, 3 missing
  missing: 52003 GetItemRegister, 30908 CompareDates, 52512 FormatVatRate
Do not install merdal beside this host: the box "POWAŻNY BŁĄD WTYCZKI" would
come at Ctrl+1, and the export would not do all it should (the notes tell
what); after Ignore the file sent could hold wrong data. Install the merdal
release for this version of the program, or update the program; give merdal's
supplier the list (--csv).
EOF
noted lacks2.dll <<'EOF'
52512 the box "POWAŻNY BŁĄD WTYCZKI" at the first export (Ctrl+1 in register 805 or 811) that calls it; Ignore: the export goes on, and the host takes the file to send it, reported as "Dokument został zapisany", though the VAT field of every item at a rate is empty in it (ZW, OP and NP are written); Abort: the export ends there, nothing sent, and every later one at the same call, without a box
30908 the box "POWAŻNY BŁĄD WTYCZKI" at the first export (Ctrl+1 in register 805 or 811) that calls it; Ignore: the export goes on, and the host takes the file to send it, reported as "Dokument został zapisany", though the period of the options had no effect: dialog 1002 listed the documents of every date, and those marked are in it; Abort: the export ends there, nothing sent, and every later one at the same call, without a box
52003 the box "POWAŻNY BŁĄD WTYCZKI" at the first export (Ctrl+1 in register 805 or 811) that calls it; Ignore: the export goes on, and the host takes the file to send it, reported as "Dokument został zapisany", though it holds no item: they are sought in register 0, not in the documents' own item register; Abort: the export ends there, nothing sent, and every later one at the same call, without a box
EOF

# What to do, by the first entry met of those missing: at connect merdal
# refuses the host; one of the export that deals in no data says nothing of
# wrong data; entries met only where merdal does not work anyway, where the
# host itself deletes merdal's object, or in another entry's box: merdal can
# be installed.
make_dll connect.dll --omit 52534 --omit 51594
check connect.dll 1 <<EOF
connect.dll: of the $n entries merdal calls, $((n - 2)) present, 2 missing
  missing: 51594 HostApiVersion, 52534 FileOpen
Do not install merdal beside this host: merdal would refuse the host at every
start ("STOP!!!"). Install the merdal release for this version of the program,
or update the program; give merdal's supplier the list (--csv).
EOF
make_dll open.dll --omit 52534
check open.dll 1 <<EOF
open.dll: of the $n entries merdal calls, $((n - 1)) present, 1 missing
  missing: 52534 FileOpen
Do not install merdal beside this host: the box "POWAŻNY BŁĄD WTYCZKI" would
come at Ctrl+1, and the export would not do all it should (the notes tell
what). Install the merdal release for this version of the program, or update
the program; give merdal's supplier the list (--csv).
EOF
# The reason for each other first call, the summary's lines after the
# counts and the name joined.
for reason in "41399 the box \"POWAŻNY BŁĄD WTYCZKI\" would come as merdal starts, and merdal.ini would not be used" \
  "52023 the box \"POWAŻNY BŁĄD WTYCZKI\" would come at every start, the installation notice never shown to be confirmed" \
  "20902 the box \"POWAŻNY BŁĄD WTYCZKI\" would come at the first register command, and Ctrl+1 would fail" \
  "20917 the box \"POWAŻNY BŁĄD WTYCZKI\" would come in the list of documents, where nothing could be sent"; do
  ordinal=${reason%% *}
  make_dll "first-$ordinal.dll" --omit "$ordinal"
  cases=$((cases + 1))
  $program --host "first-$ordinal.dll" --csv >/dev/null 2>"first-$ordinal.dll.err"
  got=$(sed -n '3,$p' "first-$ordinal.dll.err" | tr -d "$cr" | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "Do not install merdal beside this host: ${reason#* }. Install the merdal release for this version of the program, or update the program; give merdal's supplier the list (--csv)." ] ||
    fail "first-$ordinal.dll: the summary advises: $got"
done
make_dll rare.dll --omit 52030 --omit 21294 --omit 52158
check rare.dll 1 <<EOF
rare.dll: of the $n entries merdal calls, $((n - 3)) present, 3 missing
  missing: 52030 ShowError, 21294 HostDelete, 52158 ConvertCodePage
merdal can be installed: the user meets the lack of these only where merdal
does not work anyway, where the host deletes merdal's object itself, or in the
letters of another missing entry's box (the notes tell which).
EOF

# Hostile tables: the function count at its most (the bytes after the table
# taken for addresses, zeros past the section's bytes, as the loader maps
# them, and past the image damaged; an
# ordinal below the base wraps round to an index far past the table), and an
# export directory far outside the module. The directory of a made module is
# at file offset 0x210, its place in the optional header at 184.
make_dll small.dll --just 52256 --just 52279 --just 52003
cp small.dll huge-count.dll
printf '\377\377\377\377' | dd of=huge-count.dll bs=1 seek=$((0x210 + 20)) conv=notrunc 2>/dev/null
check huge-count.dll 1 <<EOF
huge-count.dll: of the $n entries merdal calls, 3 present, 18 missing, $((n - 21)) damaged
  missing: 52023 RunBuiltinDialog, 52030 ShowError, 52278 ScanBegin,
           52465 SetTableOption, 52026 RunDialog, 52033 DialogControlData,
           52034 DialogRefresh, 52028 ShowMessage and 10 more (see the list)
  damaged: 30005 TranslateSeException, 51594 HostApiVersion,
           41399 ProfileAccess, 20902 WDialogBaseConstruct,
           20903 WDialogBaseDestruct, 51425 PrepareRegisterKey, 52281 ScanEnd,
           30520 ParseDate and $((n - 29)) more (see the list)
Do not install merdal: the module is damaged, and a call of a damaged entry may
crash the host. Install the program anew and check its TALMOR.DLL again.
EOF
listed huge-count.dll
rows huge-count.dll <<'EOF'
  52279│ScanNext              │present│export       │
  52281│ScanEnd               │damaged│export       │   3
  52465│SetTableOption        │missing│export       │   2
EOF
noted huge-count.dll <<'EOF'
52281 its address lies outside the module; the module is damaged: a call of this entry may crash the host
51425 the export table's addresses lie outside the module; the module is damaged: a call of this entry may crash the host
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
[ "$(cat fifo.dll.err)" = "merdal-check: fifo.dll is not a regular file$cr" ] || fail "fifo.dll: $(cat fifo.dll.err)"
if [ -n "$runner" ]; then devices="/dev/null NUL"; else devices=/dev/null; fi
for device in $devices; do
  cases=$((cases + 1))
  $program --host "$device" >device.out 2>device.err
  got=$?
  echo "== merdal-check --host $device: exit $got"
  [ "$got" = 2 ] || fail "$device: exit status $got, not 2"
  want="merdal-check: $device is not a regular file"
  [ "$device" = NUL ] && want="$want: Windows takes the name for the device NUL"
  [ "$(cat device.err)" = "$want$cr" ] || fail "$device: $(cat device.err)"
done

# A list that cannot be written is no verdict: exit 3, whatever the module;
# nor is the help or the version a success that did not reach its reader.
for form in "" --csv --json --help --version; do
  for module in complete.dll missing.dll; do
    cases=$((cases + 1))
    # shellcheck disable=SC2086
    $program --host $module $form >/dev/full 2>full.err
    got=$?
    echo "== merdal-check --host $module $form >/dev/full: exit $got"
    [ "$got" = 3 ] || fail "$module $form to a full device: exit status $got, not 3"
    [ "$(cat full.err)" = "merdal-check: cannot write the output: No space left on device; no verdict$cr" ] ||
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
merdal-check: program.exe is a program, not a DLL (the DLL flag of its file header is clear)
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
  [ "$(head -n 1 usage.err)" = "${want:+$want$cr}" ] || fail "merdal-check $*: $(head -n 1 usage.err)"
}
usage 2 'merdal-check: --host needs the module'"'"'s file (TALMOR.DLL)' --host
usage 2 'merdal-check: --host needs the module'"'"'s file (TALMOR.DLL)' --host --csv
usage 2 'merdal-check: --host reads a module'"'"'s file, not standard input' --host -
usage 2 'merdal-check: --csv and --json cannot be given together' --csv --json --host complete.dll
usage 2 'merdal-check: --wide and --host cannot be given together' --host complete.dll --wide
usage 2 'merdal-check: one file at a time (complete.dll and DOWODY.TXT given)' --host complete.dll DOWODY.TXT
usage 2 'merdal-check: one file at a time (complete.dll and missing.dll given)' --host complete.dll --host missing.dll
usage 2 'merdal-check: unknown option --all' --host complete.dll --all
# The help in every position and form, with or without a module, before
# anything else is looked at; the .exe takes the Windows form too, as in the
# other mode.
for option in --help -h '/?'; do
  [ "$option" = '/?' ] && [ -z "$runner" ] && continue
  for line in "--host $option" "$option --host" "--host complete.dll $option" "--host $option complete.dll" \
    "--host --csv $option" "--host --all $option"; do
    # shellcheck disable=SC2086
    usage 0 '' $line
    grep -q '^ *merdal-check --host FILE \[--csv | --json\]' usage.out || fail "$line does not tell of --host"
  done
done
usage 0 '' --host --version
[ "$(grep -c '' usage.out)" = 1 ] && grep -q "^merdal-check [0-9][^ ]*$cr\$" usage.out ||
  fail "--host --version: $(cat usage.out)"
# The options before or after the module: the same list.
$program --host complete.dll --csv >after.out 2>/dev/null
for line in "--host --csv complete.dll" "--csv --host complete.dll" "--csv complete.dll --host"; do
  cases=$((cases + 1))
  # shellcheck disable=SC2086
  $program $line >before.out 2>before.err
  got=$?
  [ "$got" = 0 ] && [ -s before.out ] && cmp -s after.out before.out || fail "merdal-check $line: exit $got, another list"
done

# Where the verdict goes is standard output's to say, as in the other mode:
# through a pipe it follows the list; in a console (a terminal natively,
# which script(1) gives; under Wine the console it gives there) the list goes
# to it and the verdict to standard error, wherever that goes; with standard
# output redirected, the verdict follows the list into it and the console
# gets the summary's first line, the counts, alone.
counts="missing.dll: of the $n entries merdal calls, $((n - 13)) present, 13 missing"
cases=$((cases + 1))
$program --host missing.dll 2>piped.err | cat >piped.out
[ -s piped.err ] && { fail "through a pipe: on standard error:"; cat piped.err; }
split_report piped.out piped.list piped.verdict
missing_summary missing.dll | ends | cmp -s - piped.verdict || { fail "through a pipe: not the verdict after the list:"; cat piped.out; }
grep -q '│GetTableDescriptor' piped.list || fail "through a pipe: no list"
if command -v script >/dev/null; then
  cases=$((cases + 1))
  script -qec "$program --host missing.dll 2>placed.err" /dev/null </dev/null >placed.raw 2>&1
  # A terminal's control sequences (Wine's console writes some) are not text.
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' placed.raw >placed.shown
  missing_summary missing.dll | ends | cmp -s - placed.err ||
    { fail "standard error redirected, output a console: not the verdict:"; cat placed.err; }
  grep -q '│GetTableDescriptor' placed.shown || { fail "no list in the console:"; cat placed.shown; }
  grep -q 'entries merdal calls' placed.shown && fail "standard error redirected: the verdict in the console"
  cases=$((cases + 1))
  script -qec "$program --host missing.dll >placed.out" /dev/null </dev/null >placed.raw 2>&1
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' placed.raw >placed.shown
  split_report placed.out placed.list placed.verdict
  missing_summary missing.dll | ends | cmp -s - placed.verdict ||
    { fail "output redirected: not the verdict after the list:"; cat placed.out; }
  grep -q '│GetTableDescriptor' placed.list || fail "output redirected: no list"
  [ "$(tr -d '\r' <placed.shown | grep -v '^$')" = "$counts" ] ||
    { fail "output redirected: the console shows more or less than the counts:"; cat placed.shown; }
fi

# A module at a name with letters outside every ANSI code page (Cyrillic,
# CJK) and Polish ones, in a folder of such a name: read, and named in the
# verdict and the JSON as given; once gone, named as missing. Wine takes the
# name from a UTF-8 locale.
LC_ALL=C.UTF-8
export LC_ALL
wide='Моduł-żółć-模块'
mkdir "$wide"
cp missing.dll "$wide/$wide.dll"
missing_summary "$wide/$wide.dll" | check "$wide/$wide.dll" 1
listed "$wide/$wide.dll"
missing_summary "$wide/$wide.dll" | check "$wide/$wide.dll" 1 --json
grep -q "^{\"file\": \"$wide/$wide.dll\", \"module\": \"TALMOR.dll\"," "$wide/$wide.dll.out" ||
  fail "the JSON names the module $(head -n 1 "$wide/$wide.dll.out")"
rm "$wide/$wide.dll"
check "$wide/$wide.dll" 2 <<EOF
merdal-check: cannot open $wide/$wide.dll: No such file or directory
EOF

# In a console (under Wine in a terminal, which script(1) gives): the table's
# box drawing and the notes' Polish letters shown right whatever the
# console's code page, the summary too, and the code page as it was found.
# Wine's terminal writes runs of blanks as cursor moves: taken back as blanks.
if [ -n "$cr" ] && [ -n "${MERDAL_CONSOLE_PROBE:-}" ] && command -v script >/dev/null && command -v perl >/dev/null; then
  exe=${program##* }
  winexe=Z:$(printf %s "$exe" | sed 's|/|\\|g')
  for page in 852 437 1250 65001; do
    cases=$((cases + 1))
    script -qec "$runner '$MERDAL_CONSOLE_PROBE' $page '$winexe' --host missing.dll" /dev/null </dev/null \
      >console.raw 2>&1
    perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\r//g' console.raw >console.shown
    echo "== merdal-check --host missing.dll in a console of code page $page: $(grep '^console_probe:' console.shown)"
    for want in '  52256│GetTableDescriptor    │missing│connect      │   1' '───────┼──────────────────────┼───────┼' \
      ' 1. the box "POWAŻNY BŁĄD WTYCZKI" as the host connects merdal; after Ignore or' \
      "$counts" \
      "console_probe: code page $page before, $page after; exit status 1"; do
      grep -qF -- "$want" console.shown || { fail "console, code page $page: '$want' not shown"; cat console.shown; }
    done
  done
fi

echo "$cases cases, $failed failed"
[ "$failed" = 0 ]
