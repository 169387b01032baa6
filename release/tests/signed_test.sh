#!/bin/sh
# Signs this build's release with a throwaway self-signed code-signing
# certificate, made in a folder of its own and removed afterwards, and checks
# the signed zip: the five files of the unsigned one; merdal.dll and
# merdal-check.exe carry a signature of that certificate over their bytes as
# zipped, a changed byte breaks it, signing changed nothing else; SHA256SUMS
# is over the signed files; the DLL passes its tables test and still loads
# and runs the sample session under Wine as the unsigned one does;
# merdal-check.exe still runs; a second signing gives the same zip; the
# password shows in no output. Signing without a certificate, or with a wrong
# password, fails and makes no zip.
# Usage: signed_test.sh SOURCE VERSION STAGE ZIP EMULATOR RUNNER
set -u
source=$1 version=$2 stage=$3 zip=$4 emulator=$5 runner=$6
name=$(basename "$zip")
work=$(mktemp -d "${TMPDIR:-/tmp}/merdal-signed.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
fail=0
passed=0
problem() { echo "FAIL: $*"; fail=1; }
ok() { passed=$((passed + 1)); }

# The certificate: RSA, for code signing only, valid two days; its key goes
# into the PKCS#12 file and nowhere else.
MERDAL_SIGN_PASSWORD=$(openssl rand -hex 16)
export MERDAL_SIGN_PASSWORD
if ! openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
       -subj "/CN=merdal signing test" -addext "keyUsage=critical,digitalSignature" \
       -addext "extendedKeyUsage=codeSigning" >"$work/openssl.log" 2>&1 ||
   ! openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/signer.p12" \
       -passout env:MERDAL_SIGN_PASSWORD >>"$work/openssl.log" 2>&1; then
  cat "$work/openssl.log"
  echo "FAIL: no certificate could be made"
  exit 1
fi
rm -f "$work/key.pem"
leaf=$(openssl x509 -in "$work/cert.pem" -outform DER | sha256sum | cut -c1-64)
export MERDAL_SIGN_PKCS12="$work/signer.p12"

sign() {  # TREE: signs the build's stage into $work/TREE
  sh "$source/release/sign.sh" "$stage" "$work/$1/stage" "$work/$1/$name" >"$work/$1.log" 2>&1
}
if ! sign first; then
  cat "$work/first.log"
  echo "FAIL: signing failed"
  exit 1
fi
cat "$work/first.log"
signed=$work/first/$name

# The zip as an administrator gets it.
mkdir "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$signed") || problem "the signed zip does not unpack"
# Both zips: the five files, in this order, dated 2000-01-01 00:00.
for z in "$zip" "$signed"; do
  entries=$(unzip -l "$z" | awk '$2 == "2000-01-01" && $3 == "00:00" {printf "%s ", $4}')
  [ "$entries" = "INSTALL.txt SHA256SUMS merdal-check.exe merdal.dll merdal.dll.debug " ] &&
    [ "$(unzip -Z1 "$z" | wc -l)" = 5 ] && ok || problem "$z holds other entries: $(unzip -Z1 "$z" | tr '\n' ' ')"
done
(cd "$work/unzipped" && sha256sum --quiet -c SHA256SUMS) && ok || problem "SHA256SUMS is not over the signed files"
for file in INSTALL.txt merdal.dll.debug; do
  cmp -s "$work/unzipped/$file" "$stage/$file" && ok || problem "$file differs from the unsigned release's"
done

# A signature of the test certificate over the file's current bytes; one
# changed byte of the code breaks it.
verify() {
  osslsigncode verify -CAfile "$work/cert.pem" -require-leaf-hash "sha256:$leaf" -ignore-cdp -in "$1" >"$work/verify.log" 2>&1 &&
    grep -q '^Signature verification: ok' "$work/verify.log"
}
for file in merdal.dll merdal-check.exe; do
  if verify "$work/unzipped/$file"; then
    ok
  else
    cat "$work/verify.log"
    problem "$file: no valid signature of the test certificate"
  fi
  cp "$work/unzipped/$file" "$work/changed"
  at=2048
  byte=$(od -An -tu1 -j$at -N1 "$work/changed" | tr -d ' ')
  printf "\\$(printf '%03o' $((255 - byte)))" | dd of="$work/changed" bs=1 seek=$at conv=notrunc 2>/dev/null
  verify "$work/changed" && problem "$file: a changed byte still verifies" || ok

  # Without its signature the file is the unsigned one, but for the PE
  # checksum and the zero padding to 8 bytes before the certificate table.
  if osslsigncode remove-signature -in "$work/unzipped/$file" -out "$work/bare" >/dev/null 2>&1; then
    size=$(wc -c <"$stage/$file")
    pe=$(od -An -tu4 -j60 -N4 "$stage/$file" | tr -d ' ')
    checksum=$((pe + 88))  # 0-based; cmp counts from 1
    others=$(cmp -l "$stage/$file" "$work/bare" 2>/dev/null |
      awk -v lo=$((checksum + 1)) -v hi=$((checksum + 4)) '$1 < lo || $1 > hi' | wc -l)
    padding=$(($(wc -c <"$work/bare") - size))
    padded=$(tail -c +$((size + 1)) "$work/bare" | tr -d '\000' | wc -c)
    [ "$others" = 0 ] && [ "$padding" -ge 0 ] && [ "$padding" -lt 8 ] && [ "$padded" = 0 ] && ok ||
      problem "$file: signing changed more than the checksum ($others other bytes, $padding bytes added)"
  else
    problem "$file: the signature cannot be taken off"
  fi
  rm -f "$work/changed" "$work/bare"
done

sh "$source/plugin/tests/check_dll_tables.sh" "$work/unzipped/merdal.dll" "$version" signed && ok ||
  problem "the signed DLL fails its tables test"

# Under Wine: the sample session on the signed DLL prints what it prints on
# the unsigned one (the line naming the DLL aside), and merdal-check.exe runs.
run_session() {  # DLL OUTPUT
  mkdir -p "$2.dir"
  "$emulator" "$runner" --plugin "$1" --session "$source/sample/session.json" --dir "$2.dir" >"$2.raw" 2>&1
  status=$?
  tr -d '\r' <"$2.raw" | sed 's/^host: loaded .*/host: loaded merdal.dll/' >"$2"
  return $status
}
run_session "$stage/merdal.dll" "$work/unsigned.out" || problem "the sample session fails on the unsigned DLL"
if run_session "$work/unzipped/merdal.dll" "$work/signed.out"; then
  ok
else
  problem "the sample session fails on the signed DLL"
fi
if grep -q 'Dokument został zapisany' "$work/signed.out"; then
  diff "$work/unsigned.out" "$work/signed.out" && ok || problem "the signed DLL's session prints otherwise"
else
  cat "$work/signed.out"
  problem "the signed DLL's session delivered nothing"
fi
checked=$("$emulator" "$work/unzipped/merdal-check.exe" --version 2>&1 | tr -d '\r')
[ "$checked" = "merdal-check $version" ] && ok || problem "the signed merdal-check.exe says '$checked'"

# The same bytes from a second signing, a second later.
sleep 1
if sign second && cmp "$signed" "$work/second/$name"; then
  ok
else
  problem "a second signing gives another zip"
fi

# No certificate, a wrong password: a failure and no zip.
(unset MERDAL_SIGN_PKCS12 && sign none) && problem "signing without a certificate succeeded" || ok
[ ! -e "$work/none/$name" ] && ok || problem "signing without a certificate made a zip"
(MERDAL_SIGN_PASSWORD=wrong && sign wrong) && problem "signing with a wrong password succeeded" || ok
[ ! -e "$work/wrong/$name" ] && ok || problem "signing with a wrong password made a zip"

# The password in no output.
if grep -rqF "$MERDAL_SIGN_PASSWORD" "$work"/*.log "$work"/*.out; then
  problem "the password shows in the output"
else
  ok
fi

[ $fail = 0 ] && echo "signed release: $passed checks passed"
exit $fail
