#!/usr/bin/env bash
# Signs built Windows executables in place with the maker's Authenticode
# code-signing certificate, using osslsigncode (scripts/windows-deps.sh
# installs it):
#
#   windows-sign.sh EXE...
#   windows-sign.sh --verify CAFILE EXE...
#
# BRELVO_SIGN_PKCS12          the PKCS#12 file of the certificate, its chain and its key
# BRELVO_SIGN_PASSWORD_FILE   a file whose first line is the PKCS#12 file's password, or
# BRELVO_SIGN_PASSWORD        the password itself; never given as an argument
# BRELVO_SIGN_TIMESTAMP_URL   optional: an RFC 3161 timestamp server, so that the
#                             signature stays valid after the certificate expires
# BRELVO_SIGN_DESCRIPTION     optional: the program's name in the signature, which
#                             the UAC prompt shows; Brelvo在线升级程序 unless set
#
# An executable that cannot be signed is left as it was. With --verify it
# checks each signature against the root certificates of CAFILE (the root of a
# maker's own certificate, or /etc/ssl/certs/ca-certificates.crt for one that
# a public authority issued) and says who signed it, as what.
set -euo pipefail

fail() {
    echo "windows-sign.sh: $*" >&2
    exit 1
}

command -v osslsigncode >/dev/null || fail "osslsigncode is missing: run scripts/windows-deps.sh"

if [[ ${1-} == --verify ]]; then
    (($# > 2)) || fail "no root certificates or no executable named: windows-sign.sh --verify CAFILE EXE..."
    authorities=$2
    shift 2
    [[ -r $authorities ]] || fail "cannot read the root certificates $authorities"
    for exe in "$@"; do
        [[ -f $exe ]] || fail "no such executable: $exe"
        if ! report=$(osslsigncode verify -CAfile "$authorities" -in "$exe" 2>&1); then
            printf '%s\n' "$report" >&2
            fail "$exe has no signature that verifies against $authorities"
        fi
        signer=$(sed -n 's/^[[:space:]]*Subject: //p' <<<"$report" | head -n 1)
        name=$(sed -n 's/^[[:space:]]*Text description: //p' <<<"$report" | head -n 1)
        echo "verified $exe: signed by $signer as \"$name\""
    done
    exit 0
fi

(($# > 0)) || fail "no executable named: windows-sign.sh EXE..."
description=${BRELVO_SIGN_DESCRIPTION:-Brelvo在线升级程序}
pkcs12=${BRELVO_SIGN_PKCS12:-}
[[ -n $pkcs12 ]] || fail "BRELVO_SIGN_PKCS12 names no PKCS#12 file"
[[ -r $pkcs12 ]] || fail "cannot read the PKCS#12 file $pkcs12"
if [[ -n ${BRELVO_SIGN_PASSWORD_FILE:-} ]]; then
    [[ -r $BRELVO_SIGN_PASSWORD_FILE ]] || fail "cannot read the password file $BRELVO_SIGN_PASSWORD_FILE"
elif [[ -z ${BRELVO_SIGN_PASSWORD+set} ]]; then
    fail "neither BRELVO_SIGN_PASSWORD_FILE nor BRELVO_SIGN_PASSWORD gives the PKCS#12 file's password"
fi

# The password reaches osslsigncode through a pipe that it reads as a file:
# it is on no command line and in no file of its own.
password() {
    if [[ -n ${BRELVO_SIGN_PASSWORD_FILE:-} ]]; then
        head -n 1 "$BRELVO_SIGN_PASSWORD_FILE"
    else
        printf '%s\n' "$BRELVO_SIGN_PASSWORD"
    fi
}

timestamp=()
if [[ -n ${BRELVO_SIGN_TIMESTAMP_URL:-} ]]; then
    timestamp=(-ts "$BRELVO_SIGN_TIMESTAMP_URL")
fi

for exe in "$@"; do
    [[ -f $exe ]] || fail "no such executable: $exe"
    # Beside the exe, so that the signed one takes its place in one step.
    work=$(mktemp -d "$exe.XXXXXX")
    if ! osslsigncode sign -pkcs12 "$pkcs12" -readpass <(password) -h sha256 -n "$description" \
        "${timestamp[@]}" -in "$exe" -out "$work/signed.exe" >"$work/log" 2>&1; then
        cat "$work/log" >&2
        rm -rf "$work"
        fail "could not sign $exe; it is left unsigned"
    fi
    chmod --reference="$exe" "$work/signed.exe"
    mv -f "$work/signed.exe" "$exe"
    rm -rf "$work"
    echo "signed $exe"
done
