#!/bin/sh
# Reads merdal.dll's export and import tables and fails when the DLL is not
# what a host loads: exports 30001, 30008 and 30009 by ordinal only, the one
# import from TALMOR ordinal 30005, and no DLL beyond Windows' own.
set -u
dll=$1
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
tables=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }
fail=0
problem() { echo "merdal.dll: $*"; fail=1; }

echo "$tables" | grep -q '^architecture: i386' || echo "$tables" | grep -q 'file format pei-i386' ||
  problem "not a 32-bit x86 PE file"

exports=$(echo "$tables" | sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' |
  sed -n 's/.*+base\[ *\([0-9]*\)\].*/\1/p' | tr '\n' ' ')
[ "$exports" = "30001 30008 30009 " ] || problem "exports are '$exports', not '30001 30008 30009 '"

names=$(echo "$tables" | sed -n 's/^[[:space:]]*\[Name Pointer\/Ordinal\] Table[[:space:]]*\([0-9a-fA-F]*\)$/\1/p')
[ "$names" = "00000000" ] || problem "exports carry names ($names name pointers)"

dlls=$(echo "$tables" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
for d in $dlls; do
  case $(echo "$d" | tr 'a-z' 'A-Z') in
    KERNEL32.DLL|USER32.DLL|MSVCRT.DLL|TALMOR.DLL) ;;
    *) problem "imports from $d, which is not Windows' own" ;;
  esac
done

talmor=$(echo "$tables" | sed -n '/DLL Name: TALMOR.dll/,/^$/p' | sed -n '3,$p' | sed '/^$/d')
count=$(echo "$talmor" | grep -c .)
ordinal=$(echo "$talmor" | awk 'NF {print $2}')
name=$(echo "$talmor" | awk 'NF {print $3}')
[ "$count" = 1 ] && [ "$ordinal" = 30005 ] && [ "$name" = "<none>" ] ||
  problem "imports from TALMOR are not exactly ordinal 30005: $talmor"

[ $fail = 0 ] && echo "merdal.dll: exports 30001 30008 30009 by ordinal only; imports $dlls; TALMOR 30005 only"
exit $fail
