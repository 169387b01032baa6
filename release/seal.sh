#!/bin/sh
# Seals a staged release: SHA256SUMS of the shipped files, then the zip, the
# same bytes from the same files: fixed times and modes, entries sorted, no
# extra attributes (owner, extended times).
# Usage: seal.sh STAGE ZIP
set -eu
stage=$1 zip=$2
case $zip in /*) ;; *) zip=$(pwd)/$zip ;; esac
rm -f "$zip" "$stage/SHA256SUMS"
# Lines ended by CR LF, as Notepad shows them on any Windows; sha256sum -c
# takes them too.
sums=$(cd "$stage" && sha256sum INSTALL.txt merdal-check.exe merdal.dll merdal.dll.debug)
printf '%s\n' "$sums" | sed 's/$/\r/' >"$stage/SHA256SUMS"

chmod 644 "$stage"/*
TZ=UTC touch -d '2000-01-01 00:00:00' "$stage"/*
cd "$stage"
LC_ALL=C TZ=UTC zip -X -q -9 "$zip" $(LC_ALL=C ls)
