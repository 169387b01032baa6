#!/bin/sh
# Stages the shipped files and packs the release zip, the same bytes from every
# build of one commit: fixed times and modes, entries sorted, no extra
# attributes (owner, extended times).
# Usage: pack.sh OBJCOPY STAGE ZIP DLL CHECK_EXE INSTALL_TXT
set -eu
# objcopy writes the PE time stamp from SOURCE_DATE_EPOCH when set: none.
export SOURCE_DATE_EPOCH=0
objcopy=$1 stage=$2 zip=$3 dll=$4 exe=$5 install=$6
rm -rf "$stage" "$zip"
mkdir -p "$stage"

# The DLL without its debug information, which goes beside it as
# merdal.dll.debug, tied to it by a .gnu_debuglink section (its name and CRC).
"$objcopy" --only-keep-debug "$dll" "$stage/merdal.dll.debug"
(cd "$stage" && "$objcopy" --strip-all --add-gnu-debuglink=merdal.dll.debug "$dll" merdal.dll)
"$objcopy" --strip-all "$exe" "$stage/merdal-check.exe"
# For Notepad on any Windows: UTF-8 with a byte-order mark, CR LF.
{
  printf '\357\273\277'
  sed 's/$/\r/' "$install"
} >"$stage/INSTALL.txt"
(cd "$stage" && sha256sum INSTALL.txt merdal-check.exe merdal.dll merdal.dll.debug >SHA256SUMS)

chmod 644 "$stage"/*
TZ=UTC touch -d '2000-01-01 00:00:00' "$stage"/*
cd "$stage"
LC_ALL=C TZ=UTC zip -X -q -9 "$zip" $(LC_ALL=C ls)
