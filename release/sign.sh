#!/bin/sh
# Signs a staged release with Authenticode and seals it (seal.sh): copies of
# merdal.dll and merdal-check.exe signed with the certificate and key of a
# PKCS#12 file, then SHA256SUMS and the zip over the signed bytes; the other
# files as staged.
#
#   MERDAL_SIGN_PKCS12    the PKCS#12 file: the code-signing certificate, its
#                         chain and its private key
#   --password-stdin      its password is the first line of standard input
#                         (without it: a file without a password)
#   MERDAL_OSSLSIGNCODE   the signer, when not osslsigncode from PATH
#
# The password comes on a pipe and reaches osslsigncode on its standard input,
# never as an argument (which ps shows) nor in any environment. No time stamp:
# no time-stamping service is asked. The signing time is the commit's
# (SOURCE_DATE_EPOCH, or the last commit of the source), so one commit signed
# with one RSA key gives the same bytes every time. The signed stage and the
# zip are removed before anything is checked: a failure leaves neither. A
# certificate Windows would refuse (expired, not yet valid, or whose extended
# key usage leaves out code signing) is refused here, exit status 2.
# Usage: sign.sh [--password-stdin] STAGE SIGNED_STAGE ZIP
set -eu
here=$(cd "$(dirname "$0")" && pwd)
password=
if [ "${1:-}" = --password-stdin ]; then
  shift
  IFS= read -r password || [ -n "$password" ] || password=
fi
unset MERDAL_SIGN_PASSWORD  # the environment carries no password
stage=$1 signed=$2 zip=$3
p12=${MERDAL_SIGN_PKCS12:-}
signer=${MERDAL_OSSLSIGNCODE:-osslsigncode}
rm -rf "$signed" "$zip"
# Whatever fails from here on, or stops the signing, leaves neither.
sealed=
trap '[ -n "$sealed" ] || rm -rf "$signed" "$zip"' EXIT
trap 'exit 1' HUP INT TERM

if [ -z "$p12" ]; then
  echo "sign.sh: no certificate: MERDAL_SIGN_PKCS12 names none" >&2
  exit 2
fi
if [ ! -f "$p12" ] || [ ! -r "$p12" ]; then
  echo "sign.sh: cannot read the certificate file $p12" >&2
  exit 2
fi
command -v "$signer" >/dev/null || { echo "sign.sh: $signer is not installed" >&2; exit 1; }
command -v openssl >/dev/null || { echo "sign.sh: openssl is not installed (it reads the certificate)" >&2; exit 1; }

# The certificate of the key, as Windows judges the signature at every load:
# with no time stamp it counts only while the certificate is valid, and only
# for code signing. One that Windows would refuse signs nothing. The file is
# read with its password on a pipe; only its certificates come out.
readp12() {  # [-legacy]: the certificate of the key, in PEM
  if [ -n "$password" ]; then
    printf '%s' "$password" | openssl pkcs12 "$@" -in "$p12" -passin stdin -nokeys -clcerts
  else
    openssl pkcs12 "$@" -in "$p12" -passin pass: -nokeys -clcerts </dev/null
  fi
}
# An older PKCS#12 file (RC2, 3DES) is read by OpenSSL 3 only with -legacy.
leaf=$(readp12 2>/dev/null) || leaf=$(readp12 -legacy 2>/dev/null) || {
  echo "sign.sh: cannot read $p12: not a PKCS#12 file, or not its password" >&2
  exit 1
}
x509() { printf '%s\n' "$leaf" | openssl x509 -noout "$@" 2>/dev/null; }
subject=$(x509 -subject) || {
  echo "sign.sh: $p12 holds no certificate of its key" >&2
  exit 1
}
refuse() {
  echo "sign.sh: the certificate of $p12 (${subject#subject=}) $*; Windows would refuse its signature: nothing signed" >&2
  exit 2
}
from=$(x509 -startdate) && until=$(x509 -enddate) &&
  from=${from#notBefore=} && until=${until#notAfter=} &&
  start=$(date -u -d "$from" +%s) && end=$(date -u -d "$until" +%s) || refuse "has dates that cannot be read"
now=$(date -u +%s)
[ "$now" -ge "$start" ] || refuse "is not valid before $from"
[ "$now" -le "$end" ] || refuse "expired on $until"
# No extended key usage: any use, code signing too. Given, it must name code
# signing itself (the Microsoft "... Code Signing" uses are others).
usage=$(x509 -ext extendedKeyUsage | sed 1d | tr ',' '\n' | sed 's/^ *//; s/ *$//')
if [ -n "$usage" ] && ! printf '%s\n' "$usage" | grep -qx 'Code Signing'; then
  refuse "has an extended key usage without code signing (1.3.6.1.5.5.7.3.3): $(printf '%s\n' "$usage" | paste -sd, - | sed 's/,/, /g')"
fi

when=${SOURCE_DATE_EPOCH:-$(git -C "$here/.." log -1 --format=%ct 2>/dev/null || true)}
case $when in
  '' | *[!0-9]*)
    echo "sign.sh: no commit time (SOURCE_DATE_EPOCH unset, no git history): signed at the present time," \
      "so two signings differ" >&2
    when=
    set --
    ;;
  *) set -- -time "$when" ;;
esac

mkdir -p "$signed"
cp "$stage/INSTALL.txt" "$stage/merdal.dll.debug" "$signed/"
log=$signed/osslsigncode.log
for file in merdal.dll merdal-check.exe; do
  if [ -n "$password" ]; then
    printf '%s' "$password" |
      "$signer" sign -pkcs12 "$p12" -readpass - -h sha256 -n merdal "$@" \
        -in "$stage/$file" -out "$signed/$file" >"$log" 2>&1 || status=$?
  else
    "$signer" sign -pkcs12 "$p12" -h sha256 -n merdal "$@" \
      -in "$stage/$file" -out "$signed/$file" </dev/null >"$log" 2>&1 || status=$?
  fi
  if [ "${status:-0}" != 0 ]; then
    cat "$log" >&2
    rm -rf "$signed"
    echo "sign.sh: signing $file failed" >&2
    exit 1
  fi
done
rm -f "$log"
sh "$here/seal.sh" "$signed" "$zip"
sealed=1
echo "signed merdal.dll and merdal-check.exe with $p12, no time stamp${when:+, signing time $(date -u -d "@$when" '+%Y-%m-%d %H:%M:%S') UTC}"
