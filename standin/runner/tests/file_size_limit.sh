#!/bin/sh
# merdal-host under a file size limit (ulimit -f), as a disk that fills during
# an export of 3,000 documents: a refused delivery has left a DOWODY.TXT of
# one line, and the next export cannot write past the limit. Nothing is
# delivered, the user is told, and neither the file begun nor the older one
# is left in the host's folder.
#
# usage: file_size_limit.sh MERDAL_HOST
set -eu
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
fail() { echo "FAILED: $1"; exit 1; }
cd "$work"

# Register 805: 3,000 documents of one item each, some 56 bytes a line.
awk 'BEGIN {
  printf "{ \"registers\": [ { \"number\": 805, \"documents\": [\n"
  document = "%s{ \"dNumber\": \"%d\", \"issueDate\": \"20160101\", \"documentKey\": %d, \"secondKey\": 1, "
  document = document "\"items\": [ { \"itemName\": \"X\", \"quantity\": 1, \"price\": 1, \"vatCode\": 5 } ] }\n"
  for (i = 1; i <= 3000; i++) printf document, (i > 1 ? "," : ""), 100000 + i, i
  printf "] } ] }\n"
}' >register.json

"$runner" --fixture register.json --dir host --acknowledge --refuse-delivery --command 231:805 \
  --dialog "F7 'ZAKL' F12" --dialog "INS F12" >refused.txt || fail "the refused run ended with status $?"
[ -f host/DOWODY.TXT ] || fail "the refused delivery left no DOWODY.TXT"

# 100 blocks (of 512 or 1024 bytes, as the shell counts them): less than the
# export's file, more than anything else the run writes. The output goes
# through a pipe, which the limit does not touch.
(
  ulimit -f 100
  status=0
  "$runner" --keep-state --fixture register.json --dir host --command 231:805 --dialog "F12" \
    --dialog "Ctrl-INS F12" || status=$?
  echo "$status" >status.txt
) | cat >limited.txt
[ "$(cat status.txt)" = 0 ] || fail "the run under the limit ended with status $(cat status.txt): $(tail -5 limited.txt)"
grep -q "^\[file: the host's FileClose could NOT finish DOWODY.TXT: " limited.txt ||
  fail "the host did not say that it could not finish the file: $(cat limited.txt)"
grep -q "^  the DOWODY.TXT it was to replace is removed too" limited.txt || fail "the older file was not removed"
grep -q "^  | B.*d operacji dyskowej w PorownajDokumentyZeSoba!$" limited.txt || fail "the user was not told"
! grep -q '^\[delivery' limited.txt || fail "a file was handed to the delivery step"
! grep -q 'zapisany' limited.txt || fail "the user was told the file was sent"
! grep -q 'wrote DOWODY.TXT over' limited.txt || fail "the runner says the export wrote over the older file"
for left in host/DOWODY*; do
  [ ! -e "$left" ] || fail "left in the host's folder: $left"
done
echo "under a file size limit: nothing delivered, the user told, no DOWODY.TXT left"
