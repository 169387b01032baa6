#!/bin/sh
# merdal-check on a table of good and bad files: for each, the exit status and
# the verdict on standard error, exactly; then the views of a file on standard
# output, --help, --version and bad usage. The .exe ends every line it writes
# with CR LF, natively LF: each text expected is compared with those ends.
# Usage: check_table_test.sh VERSION [RUNNER] PROGRAM (RUNNER: Wine for the .exe)
set -u
version=$1
shift
program=$*
work=$(pwd)/check-table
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

# check FILE STATUS [OPTION...] <<verdict: merdal-check [OPTION...] FILE exits
# with STATUS and writes exactly the verdict where it goes when neither
# standard output nor standard error is a console: with a table, after the
# table and a blank line on standard output (nothing on standard error);
# with --csv or --json, on standard error. The table (FILE.table) or the CSV
# or JSON (FILE.out) is what output() compares. With STATUS 2 there is no
# report: the refusal is on standard error, nothing on standard output.
check() {
  file=$1 status=$2
  shift 2
  cases=$((cases + 1))
  ends >"$file.expected"
  $program "$@" "$file" >"$file.out" 2>"$file.err"
  got=$?
  echo "== merdal-check $* $file: exit $got"
  view=$file.out verdict=$file.err
  case "$status: $* " in
    2:* | *" --csv "* | *" --json "*) ;;
    *)
      bom "$file.out"
      split_report "$file.out" "$file.table" "$file.verdict"
      [ -s "$file.err" ] && { fail "$file: with a table, on standard error:"; cat "$file.err"; }
      view=$file.table verdict=$file.verdict
      ;;
  esac
  sed 's/^/   /' "$verdict"
  [ "$status" = 2 ] && [ -s "$file.out" ] && fail "$file: a refusal, and something on standard output"
  [ "$got" = "$status" ] || fail "$file: exit status $got, not $status"
  cmp -s "$file.expected" "$verdict" || { fail "$file: the verdict differs:"; diff "$file.expected" "$verdict"; }
}

# bom REPORT: a table written to the start of a file begins with a UTF-8
# byte-order mark from the .exe (Notepad before Windows 10 takes UTF-8 only
# so), natively with none; taken off, so that the rest compares as text.
bom() {
  if [ -n "$cr" ]; then
    [ "$(head -c 3 "$1" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$1: no byte-order mark at the start"
    sed -i '1s/^\xEF\xBB\xBF//' "$1"
  else
    [ "$(head -c 3 "$1" | od -An -tx1 | tr -d ' ')" = efbbbf ] && fail "$1: a byte-order mark natively"
  fi
  return 0
}

# split_report REPORT TABLE VERDICT: a table's report as the program writes it
# to a file, the table up to its blank line, the verdict after it (a file
# without lines has no table: all of it is the verdict).
split_report() {
  if grep -q "^$cr\$" "$1"; then
    sed "/^$cr\$/,\$d" "$1" >"$2"
    sed "1,/^$cr\$/d" "$1" >"$3"
  else
    : >"$2"
    cp "$1" "$3"
  fi
}

# output FILE <<text: the last check of FILE wrote exactly this view.
output() {
  ends >"$1.want"
  cmp -s "$1.want" "$view" || { fail "$1: standard output differs:"; diff "$1.want" "$view"; }
}

good='ZAKL:20160414:K-100:X7:Kawa mielona 250 g:T:12.34::B2:2.500:ZW:FV 7/2016:+:V:01:2::'
# "Żółta herbata" in Mazovia bytes.
polish='ZAKL:20160415:H-7:-:\241\242\222ta herbata:O:3.50::szt:10.000:OP:PA 12/2016:+:D:01:2::'

printf "$good\r\n$polish\r\n" >good.txt
# The default table fits an 80-column console: the fields that find a line,
# and those at fault; --wide has every field.
check good.txt 0 <<'EOF'
good.txt: 2 lines, no faults
EOF
output good.txt <<'EOF'
line│number    │date    │name              │at fault
    ┼──────────┼────────┼──────────────────┼────────
  1 │FV 7/2016 │20160414│Kawa mielona 250 g│
  2 │PA 12/2016│20160415│Żółta herbata     │
EOF
check good.txt 0 --wide <<'EOF'
good.txt: 2 lines, no faults
EOF
output good.txt <<'EOF'
line│firm│date    │text A│text C│name              │O/T│price│8│text B│quantity│VAT│number    │+│V/D│branch│2│17│18
    ┼────┼────────┼──────┼──────┼──────────────────┼───┼─────┼─┼──────┼────────┼───┼──────────┼─┼───┼──────┼─┼──┼──
  1 │ZAKL│20160414│K-100 │X7    │Kawa mielona 250 g│T  │12.34│ │B2    │   2.500│ZW │FV 7/2016 │+│V  │01    │2│  │
  2 │ZAKL│20160415│H-7   │-     │Żółta herbata     │O  │ 3.50│ │szt   │  10.000│OP │PA 12/2016│+│D  │01    │2│  │
EOF

check missing.txt 2 <<'EOF'
merdal-check: cannot open missing.txt: No such file or directory
EOF

mkdir folder.txt
check folder.txt 2 <<'EOF'
merdal-check: folder.txt is a folder, not a file
EOF

if [ "$(id -u)" != 0 ]; then
  printf "$good\r\n" >unreadable.txt
  chmod 000 unreadable.txt
  check unreadable.txt 2 <<'EOF'
merdal-check: cannot open unreadable.txt: Permission denied
EOF
fi

: >empty.txt
check empty.txt 0 <<'EOF'
empty.txt: empty, no lines (the export writes such a file when no marked document has items)
EOF

printf "$good\n$good\n" >bare-lf.txt
check bare-lf.txt 1 <<'EOF'
line 1: ends with LF alone; every line ends with CR LF
line 2: ends with LF alone; every line ends with CR LF
bare-lf.txt: 2 lines, 2 faults in 2 lines
EOF

printf 'ZAKL:20160414:K-100:X7:Kawa\000mielona:T:12.34::B2:2.500:ZW:FV 7/2016:+:V:01:2::\r\n' >nul-byte.txt
check nul-byte.txt 1 <<'EOF'
line 1, field 5 (name): a NUL byte at column 28
nul-byte.txt: 1 line, 1 fault in 1 line
EOF

# A line of 100,000 bytes without a colon, then a sound line.
{
  head -c 100000 /dev/zero | tr '\0' x
  printf "\r\n$good\r\n"
} >long-line.txt
check long-line.txt 1 <<'EOF'
line 1: is 100000 bytes long; the export writes no line longer than 846
line 1: has 0 colons, not 17; its fields are not checked
long-line.txt: 2 lines, 2 faults in 1 line
EOF

# The longest line the export can write: every field at its longest (the
# texts at their rooms, the date of three -32768, the price of the largest
# double, the lowest quantity), 846 bytes. One byte more in a field names the
# field and the line.
text() { head -c "$1" /dev/zero | tr '\0' "$2"; }
price=$(awk 'BEGIN { printf "%.2f", -1.7976931348623157e308 / 10000 }')
longest="$(text 5 F):-32768-32768-32768:$(text 17 A):$(text 56 C):$(text 121 n):T:$price::$(text 6 B):-2147483.648:$(text 259 V):$(text 17 N):+:V:$(text 5 O):2::"
[ ${#longest} = 846 ] || fail "the longest line is ${#longest} bytes, not 846"
printf '%s\r\n' "$longest" >limit.txt
check limit.txt 0 <<'EOF'
warning: line 1, field 2: -32768-32768-32768 is not a calendar day: the host's date of the document
limit.txt: 1 line, no faults, 1 warning in 1 line
EOF
printf 'F%s\r\n' "$longest" >over-limit.txt
check over-limit.txt 1 <<'EOF'
line 1: is 847 bytes long; the export writes no line longer than 846
line 1, field 1 (firm): "FFFFFF": 6 bytes; the export writes at most 5 here
warning: line 1, field 2: -32768-32768-32768 is not a calendar day: the host's date of the document
over-limit.txt: 1 line, 2 faults in 1 line, 1 warning in 1 line
EOF

# Every byte from 0x20 up but the colon stands in a text: the code page's
# accented letters (0x82 é), signs (0xF8 °, 0xFD ²), box drawing (0xC9 ╔,
# 0xCD ═, 0xC4 ─), 0x7F. Negative zero is a sound price.
printf 'ZAKL:20160414:K-100:X7:Caf\202 \370\375 \311\315 \177:T:-0.00::B2:0.000:ZW:\304 1:+:V:01:2::\r\n' >code-page.txt
check code-page.txt 0 --wide <<'EOF'
code-page.txt: 1 line, no faults
EOF
output code-page.txt <<'EOF'
line│firm│date    │text A│text C│name           │O/T│price│8│text B│quantity│VAT│number│+│V/D│branch│2│17│18
    ┼────┼────────┼──────┼──────┼───────────────┼───┼─────┼─┼──────┼────────┼───┼──────┼─┼───┼──────┼─┼──┼──
  1 │ZAKL│20160414│K-100 │X7    │Café °² ╔═ \x7F│T  │-0.00│ │B2    │   0.000│ZW │─ 1   │+│V  │01    │2│  │
EOF

# Bytes that are letters in other code pages are sound, but the signs of a
# file an editor saved again: 0xB3 (ł in Windows-1250) and 0xC3 0xB3 (ó in
# UTF-8) are │ and ├│ here, each inside a word ("biała", "ów"); a UTF-8
# byte-order mark before the first line is read as the first bytes of the
# firm, here one short enough for the mark. Each is named once, on its first
# line, as a warning, in every view; the exit status stays 0.
printf 'ZAKL:20160414:K-100:X7:bia\263a:T:1.00::B2:1.000:ZW:\303\263w 1:+:V:01:2::\r\n' >other-pages.txt
printf 'ZAKL:20160414:K-100:X7:bia\263a:T:1.00::B2:1.000:ZW:\303\263w 1:+:V:01:2::\r\n' >>other-pages.txt
check other-pages.txt 0 --wide <<'EOF'
warning: line 1, field 5: the texts look like Windows-1250, not Mazovia: was the file saved again by an editor?
warning: line 1, field 12: the texts look like UTF-8, not Mazovia: was the file saved again by an editor?
other-pages.txt: 2 lines, no faults, 2 warnings in 1 line
EOF
output other-pages.txt <<'EOF'
line│firm│date    │text A│text C│name │O/T│price│8│text B│quantity│VAT│number│+│V/D│branch│2│17│18
    ┼────┼────────┼──────┼──────┼─────┼───┼─────┼─┼──────┼────────┼───┼──────┼─┼───┼──────┼─┼──┼──
  1?│ZAKL│20160414│K-100 │X7    │bia│a│T  │ 1.00│ │B2    │   1.000│ZW │├│w 1 │+│V  │01    │2│  │
  2 │ZAKL│20160414│K-100 │X7    │bia│a│T  │ 1.00│ │B2    │   1.000│ZW │├│w 1 │+│V  │01    │2│  │
EOF
printf '\357\273\277ZA%s\r\n' "${good#ZAKL}" >bom.txt  # the mark and a firm within its room
check bom.txt 0 --csv <<'EOF'
warning: line 1, field 1: the file begins with a UTF-8 byte-order mark, which is read as the first bytes of the firm: was the file saved again by an editor?
bom.txt: 1 line, no faults, 1 warning in 1 line
EOF
printf 'line,firm,date,text A,text C,name,O/T,price,8,text B,quantity,VAT,number,+,V/D,branch,2,17,18,faults,warnings\r
1,∩╗┐ZA,20160414,K-100,X7,Kawa mielona 250 g,T,12.34,,B2,2.500,ZW,FV 7/2016,+,V,01,2,,,,"field 1 (firm): the file begins with a UTF-8 byte-order mark, which is read as the first bytes of the firm: was the file saved again by an editor?"\r
' | output bom.txt
# "Zażółć gęślą jaźń" and its capitals, "ÓSMY ŁAD": in Mazovia nothing is
# said; in UTF-8 or Windows-1250, a warning.
pangram='Za\247\242\222\215 g\221\236l\206 ja\246\244 \241\243\234\225 G\220\230L\217 JA\240\245 \243SMY \234AD'
printf "ZAKL:20160414:K-100:X7:$pangram:T:1.00::B2:1.000:ZW:FV 1:+:V:01:2::\r\n" >mazovia.txt
check mazovia.txt 0 <<'EOF'
mazovia.txt: 1 line, no faults
EOF
printf 'ZAKL:20160414:K-100:X7:Za\305\274\303\263\305\202\304\207 g\304\231\305\233l\304\205:T:1.00::B2:1.000:ZW:FV 1:+:V:01:2::\r\n' >utf-8.txt
check utf-8.txt 0 --json <<'EOF'
warning: line 1, field 5: the texts look like UTF-8, not Mazovia: was the file saved again by an editor?
utf-8.txt: 1 line, no faults, 1 warning in 1 line
EOF
output utf-8.txt <<'EOF'
{"file": "utf-8.txt",
 "lines": [
  {"line": 1, "fields": ["ZAKL", "20160414", "K-100", "X7", "Za┼╝├│┼é─ç g─Ö┼¢l─à", "T", "1.00", "", "B2", "1.000", "ZW", "FV 1", "+", "V", "01", "2", "", ""], "faults": [], "warnings": [{"field": 5, "name": "name", "message": "the texts look like UTF-8, not Mazovia: was the file saved again by an editor?"}]}
 ],
 "bytes": 80, "faultCount": 0, "linesWithFaults": 0, "linesWithoutDate": 0, "warningCount": 1, "linesWithWarnings": 1, "valid": true}
EOF
printf 'ZAKL:20160414:K-100:X7:Za\277\363\263\346 g\352\234l\271:T:1.00::B2:1.000:ZW:FV 1:+:V:01:2::\r\n' >windows-1250.txt
check windows-1250.txt 0 <<'EOF'
warning: line 1, field 5: the texts look like Windows-1250, not Mazovia: was the file saved again by an editor?
windows-1250.txt: 1 line, no faults, 1 warning in 1 line
EOF

# Numbers as "%.2f" and "%.3f" print them, the quantity of a 32-bit integer
# in thousandths, O only with OP, no control byte in a text (0x1F the
# highest): anything else is a fault. One fault a line, each on a line short
# enough for the checker's quick path.
printf 'ZAKL:20160414:K-100:X7:Kawa:T:12.345::B2:2.500:ZW:FV 1:+:V:01:2::\r\n' >writer.txt
printf 'ZAKL:20160414:K-100:X7:Kawa:T:+12.34::B2:2.500:ZW:FV 2:+:V:01:2::\r\n' >>writer.txt
printf 'ZAKL:20160414:K-100:X7:Kawa:T:12.34::B2:+2.500:ZW:FV 3:+:V:01:2::\r\n' >>writer.txt
printf 'ZAKL:20160414:K-100:X7:Kawa:T:0012.34::B2:2.500:ZW:FV 4:+:V:01:2::\r\n' >>writer.txt
printf 'ZAKL:20160414:K-100:X7:Kawa:T:12.34::B2:-0.000:ZW:FV 5:+:V:01:2::\r\n' >>writer.txt
printf 'ZAKL:20160414:K-100:X7:Kawa:O:12.34::B2:2.500:ZW:FV 6:+:V:01:2::\r\n' >>writer.txt
printf 'ZAKL:20160414:K-100:X7:Kawa:T:12.34::B2:99999999999999.000:ZW:FV 7:+:V:01:2::\r\n' >>writer.txt
printf 'ZAKL:20160414:K-100:X7:Kawa \037:T:12.34::B2:2.500:ZW:FV 8:+:V:01:2::\r\n' >>writer.txt
printf 'ZAKL:20160414:K-100:X7:Kawa:O:-0.00::B2:-2147483.648:OP:FV 9:+:V:01:2::\r\n' >>writer.txt
check writer.txt 1 <<'EOF'
line 1, field 7 (price): "12.345": a price with two decimals (such as 12.34) expected
line 2, field 7 (price): "+12.34": the export writes no plus sign before a price
line 3, field 10 (quantity): "+2.500": the export writes no plus sign before a quantity
line 4, field 7 (price): "0012.34": the export writes a price without leading zeros
line 5, field 10 (quantity): "-0.000": the export writes a quantity of zero as 0.000
line 6, field 6 (O/T): "O" with the VAT text "ZW": the export writes O only with OP
line 7, field 10 (quantity): "99999999999999.000": beyond the export's quantities (-2147483.648 to 2147483.647)
line 8, field 5 (name): control byte 0x1F at column 29
writer.txt: 9 lines, 8 faults in 8 lines
EOF

# The date the export writes when the host cannot read a document's date is
# sound, and counted; a date the host gives that is no calendar day (day or
# month 00, 30 February) is the host's: a warning, the exit status 0.
printf "$good\r\n" >no-date.txt
printf 'ZAKL:00000000:K-100:X7:Kawa:T:12.34::B2:2.500:ZW:FV 8/2016:+:V:01:2::\r\n' >>no-date.txt
printf 'ZAKL:20160400:K-100:X7:Kawa:T:12.34::B2:2.500:ZW:FV 9/2016:+:V:01:2::\r\n' >>no-date.txt
printf 'ZAKL:20160014:K-100:X7:Kawa:T:12.34::B2:2.500:ZW:FV 9/2016:+:V:01:2::\r\n' >>no-date.txt
printf "$good\r\n$good\r\n" >>no-date.txt
printf 'ZAKL:20160230:K-100:X7:Kawa:T:12.34::B2:2.500:ZW:FV 9/2016:+:V:01:2::\r\n' >>no-date.txt
check no-date.txt 0 <<'EOF'
warning: line 3, field 2: 20160400 is not a calendar day: the host's date of the document
warning: line 4, field 2: 20160014 is not a calendar day: the host's date of the document
warning: line 7, field 2: 20160230 is not a calendar day: the host's date of the document
no-date.txt: 7 lines, no faults, 3 warnings in 3 lines; 1 line without a date
EOF

printf "$good\r\nZAKL:20160414:K-1" >truncated.txt
check truncated.txt 1 <<'EOF'
line 2: has no line end: the file ends inside this line
line 2: has 2 colons, not 17; its fields are not checked
truncated.txt: 2 lines, 2 faults in 1 line
EOF

printf "$good\r" >cut-in-line-end.txt
check cut-in-line-end.txt 1 <<'EOF'
line 1: ends with CR and the file ends there: the LF of its line end is missing
cut-in-line-end.txt: 1 line, 1 fault in 1 line; 1 line ends with CR without LF
EOF

# Lines ended by CR alone: each is a line of its own, checked, and the file is
# named as one whose lines end so.
printf "$good\r$polish\r" >cr-alone.txt
check cr-alone.txt 1 <<'EOF'
line 1: ends with CR without LF; every line ends with CR LF
line 2: ends with CR and the file ends there: the LF of its line end is missing
cr-alone.txt: 2 lines, 2 faults in 2 lines; 2 lines end with CR without LF
EOF

printf 'ZAKL:2016-04-14:K-100:X7:Kawa:X:12.3::B2:2.5:ZW:FV 7/2016:-:W:01:3:x:\r\n' >fields.txt
printf "$good\r\n" >>fields.txt
printf 'ZAKL:20160414:K-100:X7:Kawa: mielona:T:12.34::B2:2.500:ZW:FV 7/2016:+:V:01:2::\r\n' >>fields.txt
check fields.txt 1 <<'EOF'
line 1, field 2 (date): "2016-04-14" is not a date of eight digits (YYYYMMDD)
line 1, field 6 (O/T): "X": O or T expected
line 1, field 7 (price): "12.3": a price with two decimals (such as 12.34) expected
line 1, field 10 (quantity): "2.5": a quantity with three decimals (such as 2.500) expected
line 1, field 13 (+): "-": + expected
line 1, field 14 (V/D): "W": V or D expected
line 1, field 16 (2): "3": 2 expected
line 1, field 17 (empty): "x": the field is empty in the format
line 3: has 18 colons, not 17 (a colon inside a text shifts the fields after it); its fields are not checked
fields.txt: 3 lines, 9 faults in 2 lines
EOF

# A backslash is shown escaped: the text \x0D and a control byte differ, in the
# table, the CSV and the JSON.
printf 'ZAKL:20160414:K-100:X7:a\\x0D\033b:T:12.34::B2:2.500:ZW:FV 7/2016:+:V:01:2::\r\n' >escapes.txt
check escapes.txt 1 --wide <<'EOF'
line 1, field 5 (name): control byte 0x1B at column 29
escapes.txt: 1 line, 1 fault in 1 line
EOF
output escapes.txt <<'EOF'
line│firm│date    │text A│text C│name       │O/T│price│8│text B│quantity│VAT│number   │+│V/D│branch│2│17│18
    ┼────┼────────┼──────┼──────┼───────────┼───┼─────┼─┼──────┼────────┼───┼─────────┼─┼───┼──────┼─┼──┼──
  1!│ZAKL│20160414│K-100 │X7    │a\\x0D\x1Bb│T  │12.34│ │B2    │   2.500│ZW │FV 7/2016│+│V  │01    │2│  │
EOF
check escapes.txt 1 --csv <<'EOF'
line 1, field 5 (name): control byte 0x1B at column 29
escapes.txt: 1 line, 1 fault in 1 line
EOF
printf 'line,firm,date,text A,text C,name,O/T,price,8,text B,quantity,VAT,number,+,V/D,branch,2,17,18,faults,warnings\r
1,ZAKL,20160414,K-100,X7,a\\\\x0D\\x1Bb,T,12.34,,B2,2.500,ZW,FV 7/2016,+,V,01,2,,,field 5 (name): control byte 0x1B at column 29,\r
' | output escapes.txt
check escapes.txt 1 --json <<'EOF'
line 1, field 5 (name): control byte 0x1B at column 29
escapes.txt: 1 line, 1 fault in 1 line
EOF
output escapes.txt <<'EOF'
{"file": "escapes.txt",
 "lines": [
  {"line": 1, "fields": ["ZAKL", "20160414", "K-100", "X7", "a\\x0D\u001bb", "T", "12.34", "", "B2", "2.500", "ZW", "FV 7/2016", "+", "V", "01", "2", "", ""], "faults": [{"field": 5, "name": "name", "message": "control byte 0x1B at column 29"}], "warnings": []}
 ],
 "bytes": 74, "faultCount": 1, "linesWithFaults": 1, "linesWithoutDate": 0, "warningCount": 0, "linesWithWarnings": 0, "valid": false}
EOF

# The views for tools: the same verdict, the file in CSV (every row 20 cells:
# a line of fewer fields padded, the rest of a line of more in the 18th) and
# in JSON.
printf 'ZAKL:20160414:K-100:X7:Kawa, "mielona":T:12.3::B2:2.500:ZW:FV 7/2016:+:V:01:2::\r\n' >views.txt
printf "$polish\r\nx:y\r\n$good:z:\r\n" >>views.txt
check views.txt 1 --csv <<'EOF'
line 1, field 7 (price): "12.3": a price with two decimals (such as 12.34) expected
line 3: has 1 colon, not 17; its fields are not checked
line 4: has 19 colons, not 17 (a colon inside a text shifts the fields after it); its fields are not checked
views.txt: 4 lines, 3 faults in 3 lines
EOF
printf 'line,firm,date,text A,text C,name,O/T,price,8,text B,quantity,VAT,number,+,V/D,branch,2,17,18,faults,warnings\r
1,ZAKL,20160414,K-100,X7,"Kawa, ""mielona""",T,12.3,,B2,2.500,ZW,FV 7/2016,+,V,01,2,,,"field 7 (price): ""12.3"": a price with two decimals (such as 12.34) expected",\r
2,ZAKL,20160415,H-7,-,Żółta herbata,O,3.50,,szt,10.000,OP,PA 12/2016,+,D,01,2,,,,\r
3,x,y,,,,,,,,,,,,,,,,,"has 1 colon, not 17; its fields are not checked",\r
4,ZAKL,20160414,K-100,X7,Kawa mielona 250 g,T,12.34,,B2,2.500,ZW,FV 7/2016,+,V,01,2,,:z:,"has 19 colons, not 17 (a colon inside a text shifts the fields after it); its fields are not checked",\r
' | output views.txt
check views.txt 1 --json <<'EOF'
line 1, field 7 (price): "12.3": a price with two decimals (such as 12.34) expected
line 3: has 1 colon, not 17; its fields are not checked
line 4: has 19 colons, not 17 (a colon inside a text shifts the fields after it); its fields are not checked
views.txt: 4 lines, 3 faults in 3 lines
EOF
output views.txt <<'EOF'
{"file": "views.txt",
 "lines": [
  {"line": 1, "fields": ["ZAKL", "20160414", "K-100", "X7", "Kawa, \"mielona\"", "T", "12.3", "", "B2", "2.500", "ZW", "FV 7/2016", "+", "V", "01", "2", "", ""], "faults": [{"field": 7, "name": "price", "message": "\"12.3\": a price with two decimals (such as 12.34) expected"}], "warnings": []},
  {"line": 2, "fields": ["ZAKL", "20160415", "H-7", "-", "Żółta herbata", "O", "3.50", "", "szt", "10.000", "OP", "PA 12/2016", "+", "D", "01", "2", "", ""], "faults": [], "warnings": []},
  {"line": 3, "fields": ["x", "y"], "faults": [{"field": null, "name": null, "message": "has 1 colon, not 17; its fields are not checked"}], "warnings": []},
  {"line": 4, "fields": ["ZAKL", "20160414", "K-100", "X7", "Kawa mielona 250 g", "T", "12.34", "", "B2", "2.500", "ZW", "FV 7/2016", "+", "V", "01", "2", "", "", "z", ""], "faults": [{"field": null, "name": null, "message": "has 19 colons, not 17 (a colon inside a text shifts the fields after it); its fields are not checked"}], "warnings": []}
 ],
 "bytes": 253, "faultCount": 3, "linesWithFaults": 3, "linesWithoutDate": 0, "warningCount": 0, "linesWithWarnings": 0, "valid": false}
EOF

# The file by its default name, the help, --version and bad usage.
cp good.txt DOWODY.TXT
cases=$((cases + 1))
$program >default.out 2>default.err
[ $? = 0 ] && [ "$(tail -n 1 default.out)" = "DOWODY.TXT: 2 lines, no faults$cr" ] || fail "no FILE does not check DOWODY.TXT"
help="--help -h"
case "$program" in *.exe) help="$help /?" ;; esac
for option in $help; do
  cases=$((cases + 1))
  $program "$option" >help.out 2>&1
  [ $? = 0 ] && [ "$(head -n 1 help.out)" = "usage: merdal-check [--wide | --csv | --json] [FILE]$cr" ] || fail "$option"
  grep -q '^Exit status: 0 no faults' help.out || fail "$option names no exit status"
  grep -q '^A warning' help.out || fail "$option does not say what a warning is"
done
# What the help says of the format is what the checker holds lines to: as
# many fields as the CSV's header has (between "line" and "faults"), one colon
# fewer, the longest line its fault names, and the fields it wants empty
# (line K of help-fields.txt has an x in field K; the line after them is too
# long).
cases=$((cases + 1))
$program --help >help.out 2>&1
tr -d "$cr" <help.out | tr '\n' ' ' >help.text
$program --csv good.txt >help-csv.out 2>/dev/null
fields=$(($(head -n 1 help-csv.out | tr ',' '\n' | grep -c '') - 3))
k=1
: >help-fields.txt
while [ "$k" -le "$fields" ]; do
  printf '%s\n' "$good" | awk -F: -v OFS=: -v k="$k" '{ $k = "x"; printf "%s\r\n", $0 }' >>help-fields.txt
  k=$((k + 1))
done
printf '%s%02000d\r\n' "$good" 0 >>help-fields.txt
$program --csv help-fields.txt >/dev/null 2>help-fields.err
tr -d "$cr" <help-fields.err >help-fields.text
longest=$(sed -n "s/^line $((fields + 1)): is [0-9]* bytes long; the export writes no line longer than \([0-9]*\)\$/\1/p" help-fields.text)
empty=$(sed -n 's/^line \([0-9]*\), field \1 (empty): .*/\1/p' help-fields.text | xargs)
[ "$fields" -gt 1 ] && [ -n "$longest" ] && [ -n "$empty" ] || fail "help-fields.txt: $(cat help-fields.text)"
for want in "CR LF, $fields colon-separated fields a line" "it: $((fields - 1)) colons and CR LF, at most $longest bytes;" \
  "its $fields fields (the rest"; do
  grep -qF -- "$want" help.text || fail "the help does not say: $want"
done
[ "$(sed -n 's/.*; fields \([0-9, and]*\) empty;.*/\1/p' help.text | tr -c '0-9' ' ' | xargs)" = "$empty" ] ||
  fail "the help names other fields empty than the checker's $empty"
cases=$((cases + 1))
$program --version >version.out 2>&1
[ $? = 0 ] && [ "$(cat version.out)" = "merdal-check $version$cr" ] || fail "--version gives '$(cat version.out)'"
echo "== merdal-check --version: $(tr -d '\r' <version.out)"
check usage.txt 2 --tsv <<'EOF'
merdal-check: unknown option --tsv
(merdal-check --help lists the options)
EOF
check good.txt 2 --csv --json <<'EOF'
merdal-check: --csv and --json cannot be given together
(merdal-check --help lists the options)
EOF
cases=$((cases + 1))
$program good.txt empty.txt >two.out 2>two.err
[ $? = 2 ] && [ "$(head -n 1 two.err)" = "merdal-check: one file at a time (good.txt and empty.txt given)$cr" ] ||
  fail "two files: $(cat two.err)"

# A name with letters outside every ANSI code page (Cyrillic, CJK) and Polish
# ones: opened, and named in the verdict and the JSON, as given. Wine takes
# the name from a UTF-8 locale.
wide='Дowody-żółć-文書.txt'
cp good.txt "$wide"
LC_ALL=C.UTF-8
export LC_ALL
check "$wide" 0 <<EOF
$wide: 2 lines, no faults
EOF
check "$wide" 0 --json <<EOF
$wide: 2 lines, no faults
EOF
[ "$(head -n 1 "$wide.out")" = "{\"file\": \"$wide\",$cr" ] || fail "the JSON names the file '$(head -n 1 "$wide.out")'"
rm "$wide"
check "$wide" 2 <<EOF
merdal-check: cannot open $wide: No such file or directory
EOF

# "-": standard input, named so; for a table copied to a temporary file and
# read twice, so that its columns are as wide as from the file itself.
stdin_case() {  # FILE STATUS [OPTION...] <<verdict
  file=$1 status=$2
  shift 2
  cases=$((cases + 1))
  ends >stdin.expected
  $program "$@" - <"$file" >stdin.out 2>stdin.err
  got=$?
  echo "== merdal-check $* - <$file: exit $got"
  view=stdin.out verdict=stdin.err
  case " $* " in
    *" --csv "* | *" --json "*) ;;
    *)
      bom stdin.out
      split_report stdin.out stdin.table stdin.verdict
      view=stdin.table verdict=stdin.verdict
      ;;
  esac
  [ "$got" = "$status" ] || fail "- <$file: exit status $got, not $status"
  cmp -s stdin.expected "$verdict" || { fail "- <$file: the verdict differs:"; diff stdin.expected "$verdict"; }
}
stdin_case good.txt 0 --csv <<'EOF'
standard input: 2 lines, no faults
EOF
$program --csv good.txt >good-csv.out 2>/dev/null
cmp -s good-csv.out stdin.out || fail "- gives another CSV than the file"
for form in "" --wide; do
  # shellcheck disable=SC2086
  stdin_case bare-lf.txt 1 $form <<'EOF'
line 1: ends with LF alone; every line ends with CR LF
line 2: ends with LF alone; every line ends with CR LF
standard input: 2 lines, 2 faults in 2 lines
EOF
  # shellcheck disable=SC2086
  $program $form bare-lf.txt >bare-lf.out 2>/dev/null
  bom bare-lf.out
  split_report bare-lf.out bare-lf.table bare-lf.verdict
  [ -s stdin.table ] && cmp -s bare-lf.table stdin.table || {
    fail "- gives another table $form than the file:"
    diff bare-lf.table stdin.table
  }
  [ -z "$form" ] && { grep -q "^  2!│FV 7/2016│20160414│Kawa mielona 250 g│ends with LF alone; every line ends…$cr\$" \
    bare-lf.table || fail "no row 2 in the table: $(cat bare-lf.table)"; }
done
stdin_case empty.txt 0 --json <<'EOF'
standard input: empty, no lines (the export writes such a file when no marked document has items)
EOF
[ "$(head -n 1 stdin.out)" = "{\"file\": \"standard input\",$cr" ] ||
  fail "the JSON names standard input '$(head -n 1 stdin.out)'"
# The temporary copies are gone with the checker (natively they never had a
# name; the .exe's go with their handles, from Wine's folder for them).
if [ -n "$cr" ]; then
  here=$work
  while [ "$here" != / ] && [ ! -f "$here/CMakeCache.txt" ]; do here=$(dirname "$here"); done
  left=$(find "${WINEPREFIX:-$here/wineprefix}/drive_c" -name 'merdal-check-*.tmp' 2>/dev/null)
  [ -z "$left" ] || fail "copies of standard input left behind: $left"
fi

# Only a regular file is read: a device or a FIFO is refused before it is
# opened (it could block the check or hand it bytes no file holds), in the
# .exe also a name Windows takes for a device, whatever follows it or the
# folder it stands in; and a file another program holds without sharing it
# is named as in use, not as "Permission denied".
mkfifo fifo.txt 2>/dev/null
devices="/dev/null fifo.txt"
[ -n "$cr" ] && devices="/dev/null"  # Wine opens a FIFO as a file of its own
for device in $devices; do
  cases=$((cases + 1))
  timeout 60 $program "$device" >device.out 2>device.err
  got=$?
  [ "$got" = 2 ] && [ ! -s device.out ] && [ "$(cat device.err)" = "merdal-check: $device is not a regular file$cr" ] ||
    fail "$device: exit $got, $(cat device.err)"
done
if [ -n "$cr" ]; then
  for name in aux.txt com1.txt COM1 AUX NUL nul.TXT Con lpt1.dowody.txt 'folder.txt\prn.txt' 'C:aux.txt'; do
    device=$(printf %s "$name" | sed 's/^C://; s/.*\\//; s/[.].*//' | tr a-z A-Z)
    cases=$((cases + 1))
    timeout 60 $program "$name" </dev/null >device.out 2>device.err
    got=$?
    echo "== merdal-check $name: exit $got"
    want="merdal-check: $name is not a regular file: Windows takes the name for the device $device$cr"
    [ "$got" = 2 ] && [ ! -s device.out ] && [ "$(cat device.err)" = "$want" ] || fail "$name: exit $got, $(cat device.err)"
  done
  if [ -n "${MERDAL_HOLD_FILE:-}" ]; then
    runner=${program% *}
    printf "$good\r\n" >held.txt
    rm -f held.flag
    $runner "$MERDAL_HOLD_FILE" held.txt held.flag &
    holder=$!
    i=0
    while [ ! -e held.flag ] && [ $i -lt 300 ]; do
      sleep 0.1
      i=$((i + 1))
    done
    check held.txt 2 <<'EOF'
merdal-check: held.txt is in use: another program holds it open without letting others read it; close it there and check it again
EOF
    check held.txt 2 --host <<'EOF'
merdal-check: held.txt is in use: another program holds it open without letting others read it; close it there and check it again
EOF
    rm -f held.flag
    wait $holder || fail "hold_file held.txt: exit $?"
    check held.txt 0 <<'EOF'
held.txt: 1 line, no faults
EOF
  fi
fi

# A byte-order mark only at the start of a file that gets a table: not in
# a pipe, not after what a file holds already (>>), not before CSV or JSON.
if [ -n "$cr" ]; then
  cases=$((cases + 1))
  $program good.txt 2>/dev/null | cat >piped.out
  echo old >appended.out
  $program good.txt >>appended.out 2>/dev/null
  $program --csv good.txt >bom-csv.out 2>/dev/null
  $program --json good.txt >bom-json.out 2>/dev/null
  for f in piped.out appended.out bom-csv.out bom-json.out; do
    grep -q "$(printf '\357\273\277')" "$f" && fail "$f: a byte-order mark"
  done
  head -n 1 piped.out | grep -q "^line│number" || fail "the table through a pipe: $(head -n 1 piped.out)"
  [ "$(tail -n 1 piped.out)" = "good.txt: 2 lines, no faults$cr" ] || fail "the verdict through a pipe: $(tail -n 1 piped.out)"
fi

# Where the verdict goes is standard output's to say: in a console (a
# terminal natively, which script(1) gives; under Wine the console it gives
# there), the table on it and the verdict on standard error, wherever that
# goes; with standard output redirected, the verdict follows the table into
# it and the console gets the summary alone.
if command -v script >/dev/null; then
  printf 'ZAKL:20160414:K-100:X7:Kawa:T:12.3::B2:2.500:ZW:FV 7/2016:+:V:01:2::\r\n' >placed.txt
  cases=$((cases + 1))
  script -qec "$program placed.txt 2>placed.err" /dev/null </dev/null >placed.shown 2>&1
  tr -d '\r' <placed.err >placed.err.text
  printf '%s\n' 'line 1, field 7 (price): "12.3": a price with two decimals (such as 12.34) expected' \
    'placed.txt: 1 line, 1 fault in 1 line' >placed.want
  cmp -s placed.want placed.err.text || { fail "standard error redirected, output a console: not the verdict:"; cat placed.err; }
  grep -q '│FV 7/2016│20160414│Kawa│7 price: 12.3' placed.shown || { fail "no table in the console:"; cat placed.shown; }
  grep -q 'placed.txt: 1 line' placed.shown && fail "standard error redirected: the verdict in the console"
  cases=$((cases + 1))
  script -qec "$program placed.txt >placed.out" /dev/null </dev/null >placed.raw 2>&1
  # A terminal's control sequences (Wine's console writes some) are not text.
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' placed.raw >placed.shown
  bom placed.out
  split_report placed.out placed.table placed.verdict
  tr -d '\r' <placed.verdict | cmp -s placed.want - || { fail "output redirected: not the verdict after the table:"; cat placed.out; }
  grep -q '│FV 7/2016│20160414│Kawa│7 price: 12.3' placed.table || fail "output redirected: no table"
  [ "$(tr -d '\r' <placed.shown | grep -v '^$')" = "placed.txt: 1 line, 1 fault in 1 line" ] ||
    { fail "output redirected: the console shows more or less than the summary:"; cat placed.shown; }
fi

# In a console (under Wine in a terminal, which script(1) gives): the table,
# Polish letters, ° and box drawing shown right whatever the console's code
# page, and the code page as it was found. Wine's terminal writes runs of
# blanks as cursor moves: taken back as blanks.
if [ -n "$cr" ] && [ -n "${MERDAL_CONSOLE_PROBE:-}" ] && command -v script >/dev/null && command -v perl >/dev/null; then
  exe=${program##* }
  runner=${program% *}
  winexe=Z:$(printf %s "$exe" | sed 's|/|\\|g')
  printf "$polish\r\n" >console.txt
  cat code-page.txt >>console.txt
  for page in 852 437 1250 65001; do
    cases=$((cases + 1))
    script -qec "$runner '$MERDAL_CONSOLE_PROBE' $page '$winexe' console.txt" /dev/null </dev/null >console.raw 2>&1
    perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\r//g' console.raw >console.shown
    echo "== merdal-check console.txt in a console of code page $page: $(grep '^console_probe:' console.shown)"
    for want in '│Żółta herbata' '│Café °² ╔═ \x7F│' '    ┼──────────┼────────┼' 'console.txt: 2 lines, no faults' \
      "console_probe: code page $page before, $page after; exit status 0"; do
      grep -qF -- "$want" console.shown || { fail "console, code page $page: '$want' not shown"; cat console.shown; }
    done
  done
fi

# A failure of the checker itself is no verdict on the file, and no "no file":
# output that cannot be written.
if [ -w /dev/full ]; then
  cases=$((cases + 1))
  $program good.txt >/dev/full 2>full.err
  got=$?
  echo "== merdal-check good.txt >/dev/full: exit $got"
  sed 's/^/   /' full.err
  [ "$got" = 3 ] && grep -q "^merdal-check: cannot write the output: .*; no verdict$cr\$" full.err ||
    fail "output to a full disk: exit $got, $(cat full.err)"
  for option in --help --version; do
    cases=$((cases + 1))
    $program $option >/dev/full 2>full.err
    got=$?
    echo "== merdal-check $option >/dev/full: exit $got"
    [ "$got" = 3 ] && grep -q "^merdal-check: cannot write the output: .*; no verdict$cr\$" full.err ||
      fail "$option to a full disk: exit $got, $(cat full.err)"
  done
fi

echo "merdal-check: $((cases - failed)) passed, $failed failed"
[ "$failed" = 0 ]
