#!/bin/sh
# merdal-check on a table of good and bad files: for each, the exit status and
# the verdict on standard error, exactly; then the views of a file on standard
# output, --help, --version and bad usage.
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

cases=0
failed=0
fail() {
  echo "FAIL $*"
  failed=$((failed + 1))
}

# check FILE STATUS [OPTION...] <<verdict: merdal-check [OPTION...] FILE exits
# with STATUS and writes exactly the verdict to standard error.
check() {
  file=$1 status=$2
  shift 2
  cases=$((cases + 1))
  cat >"$file.expected"
  $program "$@" "$file" >"$file.out" 2>"$file.err"
  got=$?
  echo "== merdal-check $* $file: exit $got"
  sed 's/^/   /' "$file.err"
  [ "$got" = "$status" ] || fail "$file: exit status $got, not $status"
  cmp -s "$file.expected" "$file.err" || { fail "$file: the verdict differs:"; diff "$file.expected" "$file.err"; }
}

# output FILE <<text: the last check of FILE wrote exactly this to standard output.
output() {
  cat >"$1.want"
  cmp -s "$1.want" "$1.out" || { fail "$1: standard output differs:"; diff "$1.want" "$1.out"; }
}

good='ZAKL:20160414:K-100:X7:Kawa mielona 250 g:T:12.34::B2:2.500:ZW:FV 7/2016:+:V:01:2::'
# "Żółta herbata" in Mazovia bytes.
polish='ZAKL:20160415:H-7:-:\241\242\222ta herbata:O:3.50::szt:10.000:OP:PA 12/2016:+:D:01:2::'

printf "$good\r\n$polish\r\n" >good.txt
check good.txt 0 <<'EOF'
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
line 1: is 100000 bytes long; the export writes no line longer than 1024
line 1: has 0 colons, not 17; its fields are not checked
long-line.txt: 2 lines, 2 faults in 1 line
EOF

# "ł" in Windows-1250 (0xB3) and "ó" in UTF-8 (0xC3 0xB3), neither Mazovia.
printf 'ZAKL:20160414:K-100:X7:Kawa bia\263a:T:12.34::B2:2.500:ZW:FV 7/2016:+:V:01:2::\r\n' >not-mazovia.txt
printf 'ZAKL:20160414:K-100:X7:Kawa:T:12.34::B2:2.500:ZW:\303\263 1:+:V:01:2::\r\n' >>not-mazovia.txt
check not-mazovia.txt 1 <<'EOF'
line 1, field 5 (name): byte 0xB3 at column 32 is not a Mazovia letter
line 2, field 12 (number): byte 0xC3 at column 50 is not a Mazovia letter, and 1 more byte that is not Mazovia text
not-mazovia.txt: 2 lines, 2 faults in 2 lines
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
cut-in-line-end.txt: 1 line, 1 fault in 1 line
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

# The views for tools: the same verdict, the file in CSV and in JSON.
printf 'ZAKL:20160414:K-100:X7:Kawa, "mielona":T:12.3::B2:2.500:ZW:FV 7/2016:+:V:01:2::\r\n' >views.txt
printf "$polish\r\nx:y\r\n" >>views.txt
check views.txt 1 --csv <<'EOF'
line 1, field 7 (price): "12.3": a price with two decimals (such as 12.34) expected
line 3: has 1 colon, not 17; its fields are not checked
views.txt: 3 lines, 2 faults in 2 lines
EOF
printf 'line,firm,date,text A,text C,name,O/T,price,8,text B,quantity,VAT,number,+,V/D,branch,2,17,18\r
1,ZAKL,20160414,K-100,X7,"Kawa, ""mielona""",T,12.3,,B2,2.500,ZW,FV 7/2016,+,V,01,2,,\r
2,ZAKL,20160415,H-7,-,Żółta herbata,O,3.50,,szt,10.000,OP,PA 12/2016,+,D,01,2,,\r
3,x,y\r
' | output views.txt
check views.txt 1 --json <<'EOF'
line 1, field 7 (price): "12.3": a price with two decimals (such as 12.34) expected
line 3: has 1 colon, not 17; its fields are not checked
views.txt: 3 lines, 2 faults in 2 lines
EOF
output views.txt <<'EOF'
{"file": "views.txt", "bytes": 165, "valid": false,
 "lines": [
  {"line": 1, "fields": ["ZAKL", "20160414", "K-100", "X7", "Kawa, \"mielona\"", "T", "12.3", "", "B2", "2.500", "ZW", "FV 7/2016", "+", "V", "01", "2", "", ""]},
  {"line": 2, "fields": ["ZAKL", "20160415", "H-7", "-", "Żółta herbata", "O", "3.50", "", "szt", "10.000", "OP", "PA 12/2016", "+", "D", "01", "2", "", ""]},
  {"line": 3, "fields": ["x", "y"]}
 ],
 "faults": [
  {"line": 1, "field": 7, "name": "price", "message": "\"12.3\": a price with two decimals (such as 12.34) expected"},
  {"line": 3, "field": null, "name": null, "message": "has 1 colon, not 17; its fields are not checked"}
 ]}
EOF

# The file by its default name, --help, --version and bad usage.
cp good.txt DOWODY.TXT
cases=$((cases + 1))
$program >default.out 2>default.err
[ $? = 0 ] && [ "$(cat default.err)" = "DOWODY.TXT: 2 lines, no faults" ] || fail "no FILE does not check DOWODY.TXT"
cases=$((cases + 1))
$program --help >help.out 2>&1
[ $? = 0 ] && [ "$(head -n 1 help.out)" = "usage: merdal-check [--csv | --json] [FILE]" ] || fail "--help"
cases=$((cases + 1))
$program --version >version.out 2>&1
[ $? = 0 ] && [ "$(cat version.out)" = "merdal-check $version" ] || fail "--version gives '$(cat version.out)'"
echo "== merdal-check --version: $(cat version.out)"
check usage.txt 2 --tsv <<'EOF'
merdal-check: unknown option --tsv
(merdal-check --help lists the options)
EOF
cases=$((cases + 1))
$program good.txt empty.txt >two.out 2>two.err
[ $? = 2 ] && [ "$(cat two.err)" = "merdal-check: one file at a time (good.txt and empty.txt given)" ] || fail "two files"

echo "merdal-check: $((cases - failed)) passed, $failed failed"
[ "$failed" = 0 ]
