#!/usr/bin/env bash
# test_signing.sh PACKAGE_DIR MSI
# The release's signing (package/sign_release.sh) with a throw-away CA and
# code-signing certificate made here with openssl, on copies of the
# package's programs and the MSI:
#   - without a certificate nothing is signed (exit 3) and the files stay;
#   - signed with the PEM certificate and key, every file verifies against
#     the CA (osslsigncode verify -CAfile) and not against another CA;
#   - a signed file changed after signing no longer verifies;
#   - signed from a PKCS#12 file with a password file, the files verify too.
# No key or certificate outlives the test.
set -uo pipefail
package=$1 msi=$2
here=$(cd "$(dirname "$0")" && pwd)
sign=$here/sign_release.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check WHAT COMMAND...: passes when the command succeeds
  local what=$1
  shift
  if "$@" >"$work/last.log" 2>&1; then echo "ok: $what"; else echo "FAILED: $what"; sed 's/^/  /' "$work/last.log"; failures=$((failures + 1)); fi
}
refuses() {  # refuses WHAT COMMAND...: passes when the command fails
  local what=$1
  shift
  if "$@" >"$work/last.log" 2>&1; then echo "FAILED: $what"; sed 's/^/  /' "$work/last.log"; failures=$((failures + 1)); else echo "ok: $what"; fi
}

# ---- a throw-away CA and a code-signing certificate it issued ------------------
make_ca() {  # make_ca NAME: NAME.key, NAME.pem
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/$1.key" -out "$work/$1.pem" -days 2 \
    -subj "/CN=$1 test CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
make_ca ca && make_ca other-ca || { echo "FAILED: openssl could not make the CAs"; exit 1; }
openssl req -newkey rsa:2048 -nodes -keyout "$work/signer.key" -out "$work/signer.csr" \
  -subj "/CN=Test Printer Maker" 2>/dev/null
cat >"$work/signer.ext" <<'EOF'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
EOF
openssl x509 -req -in "$work/signer.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -out "$work/signer.pem" -days 2 -extfile "$work/signer.ext" 2>/dev/null ||
  { echo "FAILED: openssl could not issue the signing certificate"; exit 1; }
echo "test password" >"$work/password"
openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" -certfile "$work/ca.pem" \
  -out "$work/signer.p12" -passout "file:$work/password" 2>/dev/null ||
  { echo "FAILED: openssl could not write the PKCS#12 file"; exit 1; }

copy_files() {  # copy_files DIR: the programs and the MSI into DIR; prints their paths
  mkdir -p "$1"
  for rel in TavoSetup.exe tavoctl.exe data/install32.exe data/install64.exe; do
    cp "$package/$rel" "$1/$(basename "$rel")"
    echo "$1/$(basename "$rel")"
  done
  cp "$msi" "$1/package.msi"
  echo "$1/package.msi"
}
unset TAVO_SIGN_CERT TAVO_SIGN_KEY TAVO_SIGN_PKCS12 TAVO_SIGN_PASSWORD_FILE TAVO_SIGN_TIMESTAMP_URL

# ---- no certificate ---------------------------------------------------------------
mapfile -t files < <(copy_files "$work/unsigned")
before=$(sha256sum "${files[@]}")
"$sign" "${files[@]}" >/dev/null 2>&1
status=$?
check "without a certificate sign_release.sh exits with 3 (got $status)" test "$status" -eq 3
check "and leaves the files as they were" test "$(sha256sum "${files[@]}")" = "$before"
refuses "an unsigned program does not verify" osslsigncode verify -CAfile "$work/ca.pem" -in "${files[0]}"

# ---- PEM certificate and key --------------------------------------------------------
mapfile -t files < <(copy_files "$work/pem")
check "signing with TAVO_SIGN_CERT and TAVO_SIGN_KEY" \
  env TAVO_SIGN_CERT="$work/signer.pem" TAVO_SIGN_KEY="$work/signer.key" "$sign" "${files[@]}"
for file in "${files[@]}"; do
  check "$(basename "$file") verifies against the CA" osslsigncode verify -CAfile "$work/ca.pem" -in "$file"
  check "$(basename "$file") is signed with SHA-256" \
    bash -c "osslsigncode verify -CAfile '$work/ca.pem' -in '$file' | grep -qi 'digest algorithm *: *sha256'"
  refuses "$(basename "$file") does not verify against another CA" \
    osslsigncode verify -CAfile "$work/other-ca.pem" -in "$file"
done
# One byte changed after signing, in the code of a program and in the MSI's
# database: the file's digest no longer matches its signature.
for file in "${files[0]}" "${files[4]}"; do
  cp "$file" "$file.changed"
  size=$(stat -c %s "$file.changed")
  offset=$((size / 3))
  byte=$(od -An -tu1 -j "$offset" -N1 "$file.changed" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
    dd of="$file.changed" bs=1 seek="$offset" conv=notrunc status=none
  refuses "$(basename "$file") changed after signing does not verify" \
    osslsigncode verify -CAfile "$work/ca.pem" -in "$file.changed"
done

# ---- PKCS#12 with a password file ------------------------------------------------
mapfile -t files < <(copy_files "$work/pkcs12")
check "signing with TAVO_SIGN_PKCS12 and TAVO_SIGN_PASSWORD_FILE" \
  env TAVO_SIGN_PKCS12="$work/signer.p12" TAVO_SIGN_PASSWORD_FILE="$work/password" "$sign" "${files[@]}"
for file in "${files[@]}"; do
  check "$(basename "$file") (PKCS#12) verifies against the CA" \
    osslsigncode verify -CAfile "$work/ca.pem" -in "$file"
done
refuses "a wrong password signs nothing" \
  env TAVO_SIGN_PKCS12="$work/signer.p12" TAVO_SIGN_PASSWORD_FILE="$work/signer.ext" "$sign" "$work/unsigned/tavoctl.exe"

echo "$failures failure(s)"
((failures == 0))
