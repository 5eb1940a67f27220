#!/usr/bin/env bash
# sign_release.sh FILE...
# Signs each file in place with Authenticode (osslsigncode, SHA-256): the
# programs of a package (.exe) and the MSI alike. The certificate comes from
# the environment (docs/release.md):
#
#   TAVO_SIGN_CERT, TAVO_SIGN_KEY   the code-signing certificate (PEM, with
#                                   its chain) and its private key (PEM)
#   TAVO_SIGN_PKCS12                or both in one PKCS#12 file (.pfx/.p12)
#   TAVO_SIGN_PASSWORD_FILE         a file whose first line is the password
#                                   of the key or the PKCS#12 file (optional)
#   TAVO_SIGN_TIMESTAMP_URL         an RFC 3161 time-stamp server (optional)
#   TAVO_SIGN_NAME, TAVO_SIGN_URL   the description and web page shown in
#                                   the signature (optional)
#
# Exits 0 after signing every file; 3 when no certificate is configured
# (nothing is signed); 1 on any failure (a file that could not be signed is
# left as it was).
set -euo pipefail

if [[ -n ${TAVO_SIGN_PKCS12:-} ]]; then
  credentials=(-pkcs12 "$TAVO_SIGN_PKCS12")
elif [[ -n ${TAVO_SIGN_CERT:-} && -n ${TAVO_SIGN_KEY:-} ]]; then
  credentials=(-certs "$TAVO_SIGN_CERT" -key "$TAVO_SIGN_KEY")
elif [[ -n ${TAVO_SIGN_CERT:-}${TAVO_SIGN_KEY:-} ]]; then
  echo "sign_release: TAVO_SIGN_CERT and TAVO_SIGN_KEY go together" >&2
  exit 1
else
  exit 3
fi
command -v osslsigncode >/dev/null || {
  echo "sign_release: osslsigncode is missing (scripts/setup.sh installs it)" >&2
  exit 1
}
options=(-h sha256 "${credentials[@]}")
[[ -n ${TAVO_SIGN_PASSWORD_FILE:-} ]] && options+=(-readpass "$TAVO_SIGN_PASSWORD_FILE")
[[ -n ${TAVO_SIGN_NAME:-} ]] && options+=(-n "$TAVO_SIGN_NAME")
[[ -n ${TAVO_SIGN_URL:-} ]] && options+=(-i "$TAVO_SIGN_URL")
[[ -n ${TAVO_SIGN_TIMESTAMP_URL:-} ]] && options+=(-ts "$TAVO_SIGN_TIMESTAMP_URL")

for file in "$@"; do
  rm -f "$file.signed"
  if ! osslsigncode sign "${options[@]}" -in "$file" -out "$file.signed" >"$file.sign.log" 2>&1; then
    cat "$file.sign.log" >&2
    rm -f "$file.signed" "$file.sign.log"
    echo "sign_release: could not sign $file" >&2
    exit 1
  fi
  mv "$file.signed" "$file"
  rm -f "$file.sign.log"
  echo "signed: $file"
done
