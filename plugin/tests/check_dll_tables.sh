#!/bin/sh
# Reads merdal.dll as shipped and fails when it is not what a host loads and an
# administrator installs: exports 30001, 30008 and 30009 by ordinal only, the
# one import from TALMOR ordinal 30005, no DLL beyond Windows' own; a version
# resource with the declared version; no debug sections, but a debug link to
# merdal.dll.debug (checked against it when it lies beside the DLL); no link
# time stamp; ASLR (DYNAMIC_BASE) and DEP (NX_COMPAT), and not NO_SEH. A signed DLL's
# certificate table must be its last bytes, so that no byte outside the table
# escapes the signature's hash; a third argument, "signed" or "unsigned",
# requires a signature or none. Prints what it found and the DLL's size.
# Usage: check_dll_tables.sh DLL VERSION [signed|unsigned]
set -u
export TZ=UTC  # the time stamp as objdump prints it
dll=$1
version=$2
signature=${3:-}
case $signature in
  '' | signed | unsigned) ;;
  *) echo "usage: check_dll_tables.sh DLL VERSION [signed|unsigned]"; exit 2 ;;
esac
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
windres=${WINDRES:-i686-w64-mingw32-windres}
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

# The version resource, as the toolchain's resource compiler reads it back.
resources=$("$windres" -i "$dll" -O rc 2>&1) || problem "no resources to read: $resources"
numbers=$(echo "$version" | tr '.' ',' | sed 's/,/, /g')
for want in "FILEVERSION $numbers, 0" "PRODUCTVERSION $numbers, 0" 'BLOCK "041504E2"' \
  "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
  'VALUE "ProductName", "merdal"' 'VALUE "OriginalFilename", "merdal.dll"' 'VALUE "FileDescription", L"Wtyczka' \
  'VALUE "Translation", 0x415, 1250'; do
  echo "$resources" | grep -qF "$want" || problem "the version resource lacks: $want"
done

sections=$("$objdump" -h "$dll" | awk '$1 ~ /^[0-9]+$/ {print $2}')
debug=$(echo "$sections" | grep '^\.debug' | tr '\n' ' ')
[ -z "$debug" ] || problem "carries debug sections: $debug"
echo "$sections" | grep -qx '\.gnu_debuglink' || problem "no .gnu_debuglink section"
# The link: the file name, a zero byte, padding to 4 bytes, then the CRC-32
# of the debug file, little-endian (the CRC that gzip puts at its end).
link=$("$objdump" -s -j .gnu_debuglink "$dll" | sed -n 's/^ [0-9a-f]\{4,\} \(.\{35\}\).*/\1/p' | tr -d ' \n')
linked=$(printf 'merdal.dll.debug' | od -An -tx1 | tr -d ' \n')
case $link in
  "${linked}00"*) ;;
  *) problem "the debug link does not name merdal.dll.debug: $link" ;;
esac
debugfile=$(dirname "$dll")/merdal.dll.debug
if [ -f "$debugfile" ]; then
  crc=$(gzip -c <"$debugfile" | tail -c 8 | head -c 4 | od -An -tx1 | tr -d ' \n')
  [ "$(echo "$link" | cut -c41-48)" = "$crc" ] || problem "the debug link's CRC is not that of $debugfile ($crc)"
  "$objdump" -h "$debugfile" | grep -q ' \.debug_info ' || problem "$debugfile holds no .debug_info"
fi

echo "$tables" | grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970' ||
  problem "carries a link time stamp: $(echo "$tables" | grep '^Time/Date')"
characteristics=$(echo "$tables" | sed -n '/^DllCharacteristics/,/^[^[:space:]]/p')
for flag in DYNAMIC_BASE NX_COMPAT; do
  echo "$characteristics" | grep -qw "$flag" || problem "$flag is not set"
done
# The export runs under a structured-exception frame with a handler of the
# DLL's own: Windows calls no handler of a DLL marked NO_SEH.
if echo "$characteristics" | grep -qw NO_SEH; then problem "NO_SEH is set: the export's exception frame goes unheard"; fi

size=$(wc -c <"$dll" | tr -d ' ')
# The certificate table (data directory 4) is given by its file offset.
set -- $(echo "$tables" | sed -n 's/^Entry 4 \([0-9a-fA-F]*\) \([0-9a-fA-F]*\) Security Directory$/\1 \2/p') 0 0
table_at=$((0x$1)) table_size=$((0x$2))
if [ "$table_size" = 0 ]; then
  signed="unsigned"
  [ "$signature" != signed ] || problem "carries no signature"
else
  signed="signed (a certificate table of $table_size bytes at its end)"
  [ "$signature" != unsigned ] || problem "carries a signature"
  [ $((table_at + table_size)) = "$size" ] ||
    problem "its certificate table ($table_size bytes at $table_at) does not end the file ($size bytes)"
fi
[ $fail = 0 ] && echo "merdal.dll: exports 30001 30008 30009 by ordinal only; imports $dlls; TALMOR 30005 only;" \
  "version $version; no debug sections, linked to merdal.dll.debug; no time stamp; DYNAMIC_BASE NX_COMPAT;" \
  "$signed; $size bytes"
exit $fail
