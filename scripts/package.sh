#!/bin/sh
# Builds the release: merdal-<version>-win32.zip in build/win32, with the
# stripped merdal.dll, its merdal.dll.debug, merdal-check.exe, INSTALL.txt and
# SHA256SUMS. Checks the DLL as shipped and lists the zip.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target release_zip
version=$(sed -n 's/^#define MERDAL_VERSION "\(.*\)"$/\1/p' build/win32/generated/merdal_version.h)
zip=build/win32/merdal-$version-win32.zip
sh plugin/tests/check_dll_tables.sh build/win32/release/stage/merdal.dll "$version"
unzip -l "$zip"
echo "$zip: $(wc -c <"$zip" | tr -d ' ') bytes, sha256 $(sha256sum <"$zip" | cut -d' ' -f1)"
