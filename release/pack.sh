#!/bin/sh
# Stages the shipped files and packs the release zip (seal.sh), the same bytes
# from every build of one commit.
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
sh "$(dirname "$0")/seal.sh" "$stage" "$zip"
