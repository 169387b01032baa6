#!/bin/sh
# Signs this build's release with a throwaway self-signed code-signing
# certificate, made in a folder of its own and removed afterwards, and checks
# the signed zip: the five files of the unsigned one; merdal.dll and
# merdal-check.exe carry a signature of that certificate over their bytes as
# zipped, a changed byte breaks it, signing changed nothing else; SHA256SUMS
# is over the signed files; the DLL passes its tables test and still loads
# and runs the sample session under Wine as the unsigned one does;
# merdal-check.exe still runs; a second signing gives the same zip; the
# password shows in no output; SHA256SUMS ends its lines with CR LF in both
# zips. Signing without a certificate, or with a wrong password, fails and
# makes no zip; so does a certificate Windows would refuse (expired, not yet
# valid, for servers only), saying why, while one with no extended key usage
# or with code signing among others signs. Then scripts/package.sh, as an
# administrator runs it, with cmake, sh, osslsigncode and others behind
# wrappers that record their environment: the same signed zip, the password
# in no process's environment; and each failed signing (no such file, a
# folder, no osslsigncode, a file of junk, a wrong password, a refused
# certificate), and a run without a certificate, leaves no signed zip of an
# earlier run.
# Usage: signed_test.sh SOURCE VERSION STAGE ZIP EMULATOR RUNNER
set -u
source=$1 version=$2 stage=$3 zip=$4 emulator=$5 runner=$6
name=$(basename "$zip")
work=$(mktemp -d "${TMPDIR:-/tmp}/merdal-signed.XXXXXX") || exit 1
# The build tree's signed release, when there is one, is put aside while
# package.sh runs and put back afterwards.
built=$source/build/win32/signed
cleanup() {
  if [ -e "$work/aside" ] || [ -L "$work/aside" ]; then
    rm -rf "$built"
    mv "$work/aside" "$built"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail=0
passed=0
problem() { echo "FAIL: $*"; fail=1; }
ok() { passed=$((passed + 1)); }

# The certificate: RSA, for code signing only, valid two days; its key goes
# into the PKCS#12 file and nowhere else.
password=$(openssl rand -hex 16)
if ! openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
       -subj "/CN=merdal signing test" -addext "keyUsage=critical,digitalSignature" \
       -addext "extendedKeyUsage=codeSigning" >"$work/openssl.log" 2>&1 ||
   ! printf '%s\n' "$password" | openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" \
       -out "$work/signer.p12" -passout stdin >>"$work/openssl.log" 2>&1; then
  cat "$work/openssl.log"
  echo "FAIL: no certificate could be made"
  exit 1
fi

# More certificates of the same key, made before it goes: one expired, one not
# yet valid, one for servers only (all three refused, as Windows refuses
# their signatures), one with no extended key usage and one for servers and
# code signing (both taken).
mkdir "$work/ca"
: >"$work/ca/index.txt"
echo 01 >"$work/ca/serial"
cat >"$work/ca/ca.cnf" <<'EOF'
[ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = anything
unique_subject = no
[anything]
commonName = supplied
[code]
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
[server]
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth,clientAuth
[any]
keyUsage = critical,digitalSignature
[both]
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth,codeSigning
EOF
certify() {  # NAME START END SECTION: $work/NAME.p12, with the test's password
  (cd "$work/ca" && openssl ca -batch -config ca.cnf -selfsign -keyfile "$work/key.pem" -in req.pem \
     -startdate "$2" -enddate "$3" -extensions "$4" -out "$work/$1.pem") >>"$work/openssl.log" 2>&1 &&
    printf '%s\n' "$password" | openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/$1.pem" \
      -out "$work/$1.p12" -passout stdin >>"$work/openssl.log" 2>&1
}
yesterday=$(date -u -d '-1 day' +%Y%m%d%H%M%SZ) later=$(date -u -d '+2 days' +%Y%m%d%H%M%SZ)
if ! openssl req -new -key "$work/key.pem" -subj "/CN=merdal signing test" -out "$work/ca/req.pem" \
       >>"$work/openssl.log" 2>&1 ||
   ! certify expired 20200101000000Z 20210101000000Z code || ! certify future 20990101000000Z 20991231000000Z code ||
   ! certify server-only "$yesterday" "$later" server || ! certify any-use "$yesterday" "$later" any ||
   ! certify server-and-code "$yesterday" "$later" both; then
  cat "$work/openssl.log"
  echo "FAIL: the further certificates could not be made"
  exit 1
fi
rm -f "$work/key.pem"
leaf=$(openssl x509 -in "$work/cert.pem" -outform DER | sha256sum | cut -c1-64)
export MERDAL_SIGN_PKCS12="$work/signer.p12"

sign() {  # TREE: signs the build's stage into $work/TREE, the password on a pipe
  printf '%s\n' "$password" |
    sh "$source/release/sign.sh" --password-stdin "$stage" "$work/$1/stage" "$work/$1/$name" >"$work/$1.log" 2>&1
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
(password=wrong && sign wrong) && problem "signing with a wrong password succeeded" || ok
[ ! -e "$work/wrong/$name" ] && ok || problem "signing with a wrong password made a zip"

# Certificates Windows would refuse: refused before anything is signed, with
# the reason, exit status 2, no zip. Those it takes sign as the first one.
while read -r case_ status reason; do
  (MERDAL_SIGN_PKCS12=$work/$case_.p12 && sign "$case_")
  got=$?
  if [ "$got" != "$status" ]; then
    cat "$work/$case_.log"
    problem "signing with the certificate $case_: exit status $got, not $status"
  else
    ok
  fi
  if [ "$status" = 0 ]; then
    [ -f "$work/$case_/$name" ] && ok || problem "signing with the certificate $case_ made no zip"
  else
    [ ! -e "$work/$case_/$name" ] && [ ! -e "$work/$case_/stage" ] && ok ||
      problem "the refused certificate $case_ left a signed release"
    grep -qF "$reason; Windows would refuse its signature: nothing signed" "$work/$case_.log" && ok ||
      { cat "$work/$case_.log"; problem "the refusal of $case_ does not say: $reason"; }
  fi
done <<'EOF'
expired 2 expired on Jan  1 00:00:00 2021 GMT
future 2 is not valid before Jan  1 00:00:00 2099 GMT
server-only 2 has an extended key usage without code signing (1.3.6.1.5.5.7.3.3): TLS Web Server Authentication, TLS Web Client Authentication
any-use 0 -
server-and-code 0 -
EOF

# SHA256SUMS in both zips: four lines, each ended by CR LF, for Notepad.
cr=$(printf '\r')
for z in "$zip" "$signed"; do
  unzip -p "$z" SHA256SUMS >"$work/sums"
  lines=$(wc -l <"$work/sums")
  crlf=$(grep -c "$cr\$" "$work/sums")
  [ "$lines" = 4 ] && [ "$crlf" = 4 ] && [ "$(tail -c 2 "$work/sums" | od -An -tx1 | tr -d ' ')" = 0d0a ] && ok ||
    problem "$z: SHA256SUMS has lines not ended by CR LF ($crlf of $lines)"
done

# package.sh: the password enters no environment of the build. Each wrapper
# records the environment it was started with and runs the real program.
if [ "$stage" = "$source/build/win32/release/stage" ]; then
  mkdir "$work/wrappers" "$work/env"
  for tool in cmake sh osslsigncode unzip sha256sum; do
    real=$(command -v "$tool") || { problem "no $tool to wrap"; continue; }
    printf '#!/bin/sh\nenv >"$MERDAL_ENV_RECORD/%s.$$"\nexec %s "$@"\n' "$tool" "$real" >"$work/wrappers/$tool"
    chmod +x "$work/wrappers/$tool"
  done
  if [ -e "$built" ] || [ -L "$built" ]; then mv "$built" "$work/aside"; fi
  package() {  # CASE PKCS12 PASSWORD [VARIABLE=VALUE...]: package.sh as an administrator runs it
    case_=$1 p12=$2 secret=$3
    shift 3
    env PATH="$work/wrappers:$PATH" MERDAL_ENV_RECORD="$work/env" MERDAL_SIGN_PKCS12="$p12" \
      MERDAL_SIGN_PASSWORD="$secret" "$@" /bin/sh "$source/scripts/package.sh" >"$work/package-$case_.log" 2>&1
  }
  if package signed "$work/signer.p12" "$password"; then
    cmp -s "$built/$name" "$signed" && ok || problem "package.sh signs another zip than sign.sh"
  else
    cat "$work/package-signed.log"
    problem "package.sh fails to sign"
  fi
  for tool in cmake sh osslsigncode unzip; do
    ls "$work/env/$tool".* >/dev/null 2>&1 && ok || problem "package.sh ran no $tool"
  done
  carriers=$(grep -lF "$password" "$work"/env/* | sed 's|.*/||' | tr '\n' ' ')
  recorded=$(ls "$work/env" | sed 's/\..*//' | sort | uniq -c | awk '{printf "%s%s %s", n++ ? ", " : "", $1, $2}')
  if [ -z "$carriers" ]; then
    ok
    echo "package.sh: $(ls "$work/env" | wc -l) processes recorded ($recorded), none with the password in its environment"
  else
    problem "the password is in the environment of: $carriers"
  fi
  cp -R "$built" "$work/earlier"

  # Each failed signing, and a run without a certificate, with the signed
  # release of an earlier run in the build tree: none is left.
  mkdir "$work/folder.p12"
  head -c 2048 /dev/urandom >"$work/junk.p12"
  while read -r case_ p12 secret status variable; do
    rm -rf "$built"
    cp -R "$work/earlier" "$built"
    [ "$p12" = - ] && p12= || p12=$work/$p12
    [ "$secret" = - ] && secret=$password
    [ "$variable" = - ] && variable=
    package "$case_" "$p12" "$secret" $variable
    got=$?
    [ "$got" = "$status" ] || { problem "package.sh, $case_: exit status $got, not $status"; cat "$work/package-$case_.log"; }
    [ ! -e "$built/$name" ] && [ ! -e "$built/stage" ] && ok ||
      problem "package.sh, $case_: a signed release is left in $built"
    [ -f "$zip" ] && ok || problem "package.sh, $case_: no unsigned zip"
  done <<'EOF'
missing-file missing.p12 - 2 -
folder folder.p12 - 2 -
no-osslsigncode signer.p12 - 1 MERDAL_OSSLSIGNCODE=/nonexistent/osslsigncode
junk junk.p12 - 1 -
wrong-password signer.p12 wrong 1 -
expired expired.p12 - 2 -
not-yet-valid future.p12 - 2 -
server-only server-only.p12 - 2 -
no-certificate - - 0 -
EOF
else
  echo "package.sh not run: this build is not the win32 preset's ($stage)"
fi

# The password in no output.
if grep -rqF "$password" "$work"/*.log "$work"/*.out; then
  problem "the password shows in the output"
else
  ok
fi

[ $fail = 0 ] && echo "signed release: $passed checks passed"
exit $fail
