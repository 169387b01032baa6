#!/bin/sh
# Builds the release: merdal-<version>-win32.zip in build/win32, with the
# stripped merdal.dll, its merdal.dll.debug, merdal-check.exe, INSTALL.txt and
# SHA256SUMS. Checks the DLL as shipped and lists the zip.
#
# Given a code-signing certificate, MERDAL_SIGN_PKCS12 naming its PKCS#12 file
# (and MERDAL_SIGN_PASSWORD its password), it also builds the signed release,
# build/win32/signed/merdal-<version>-win32.zip: merdal.dll and
# merdal-check.exe signed with Authenticode (release/sign.sh), SHA256SUMS over
# the signed files. A certificate Windows would refuse the signature of
# (expired, not yet valid, or whose extended key usage leaves out code
# signing) is refused with the reason, and there is no signed zip.
#
# The password is taken out of the environment before anything else, so that
# no process of the build (cmake, ninja, the compilers, objdump) carries it:
# it is kept in this shell and handed to the signer on a pipe. The signed
# release of an earlier run goes first of all too: a run that does not sign,
# or whose signing fails, leaves none.
password=${MERDAL_SIGN_PASSWORD-}
unset MERDAL_SIGN_PASSWORD
set -eu
case ${MERDAL_SIGN_PKCS12:-} in
  '' | /*) ;;
  *) MERDAL_SIGN_PKCS12=$(pwd)/$MERDAL_SIGN_PKCS12 ;;  # named from where it was called
esac
cd "$(dirname "$0")/.."
signed=build/win32/signed
rm -rf "$signed"
scripts/install-deps.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target release_zip
version=$(sed -n 's/^#define MERDAL_VERSION "\(.*\)"$/\1/p' build/win32/generated/merdal_version.h)
zip=build/win32/merdal-$version-win32.zip
stage=build/win32/release/stage
sh plugin/tests/check_dll_tables.sh "$stage/merdal.dll" "$version" unsigned
zips=$zip
if [ -n "${MERDAL_SIGN_PKCS12:-}" ]; then
  zip=$signed/merdal-$version-win32.zip
  # printf is the shell's own: the password is in no process's arguments.
  printf '%s\n' "$password" | sh release/sign.sh --password-stdin "$stage" "$signed/stage" "$zip"
  password=
  sh plugin/tests/check_dll_tables.sh "$signed/stage/merdal.dll" "$version" signed || {
    rm -rf "$signed"
    echo "package.sh: the signed DLL fails its check; no signed release" >&2
    exit 1
  }
  zips="$zips $zip"
fi
unzip -l "$zip"
for z in $zips; do
  echo "$z: $(wc -c <"$z" | tr -d ' ') bytes, sha256 $(sha256sum <"$z" | cut -d' ' -f1)"
done
