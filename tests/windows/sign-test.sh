#!/usr/bin/env bash
# scripts/windows-sign.sh with a code-signing certificate made here under a
# root of its own: what it signs verifies against that root and no other,
# the password is on no command line, and what cannot be signed is left as
# it was. The signed wizard is left in SIGNED for the end-to-end test.
#
#   sign-test.sh SIGN_SCRIPT WIZARD SIGNED
set -euo pipefail
sign=$1 wizard=$2 signed=$3

fail() {
    echo "sign test: $*" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -f "$signed"

# Two roots, and a maker's certificate under the first.
for root in root other-root; do
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Brelvo test $root" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        -keyout "$work/$root.key" -out "$work/$root.pem" 2>/dev/null
done
openssl req -newkey rsa:2048 -nodes -subj "/CN=Brelvo test maker" -keyout "$work/maker.key" \
    -out "$work/maker.csr" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
    >"$work/maker.ext"
openssl x509 -req -in "$work/maker.csr" -CA "$work/root.pem" -CAkey "$work/root.key" -CAcreateserial \
    -days 30 -extfile "$work/maker.ext" -out "$work/maker.pem" 2>/dev/null
password="the maker's \$secret -pass x"
printf '%s\n' "$password" >"$work/password"
openssl pkcs12 -export -inkey "$work/maker.key" -in "$work/maker.pem" -certfile "$work/root.pem" \
    -passout "file:$work/password" -out "$work/maker.p12"

# osslsigncode as found on PATH, its arguments noted.
mkdir "$work/bin"
real=$(command -v osslsigncode)
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\nexec "%s" "$@"\n' "$work/arguments" "$real" >"$work/bin/osslsigncode"
chmod +x "$work/bin/osslsigncode"
export PATH=$work/bin:$PATH BRELVO_SIGN_PKCS12=$work/maker.p12

verifies() { bash "$sign" --verify "$work/$2.pem" "$1" >"$work/verify.log" 2>&1; }

# The password from the environment, then from a file.
cp "$wizard" "$work/by-variable.exe"
BRELVO_SIGN_PASSWORD=$password bash "$sign" "$work/by-variable.exe" >/dev/null
cp "$wizard" "$work/by-file.exe"
BRELVO_SIGN_PASSWORD_FILE=$work/password bash "$sign" "$work/by-file.exe" >/dev/null
for exe in by-variable by-file; do
    verifies "$work/$exe.exe" root || fail "the exe signed with the password $exe does not verify: $(cat "$work/verify.log")"
    ! verifies "$work/$exe.exe" other-root || fail "the exe signed with the password $exe verifies against another root"
done
verifies "$work/by-file.exe" root || fail "the exe signed with the password file does not verify: $(cat "$work/verify.log")"
grep -qF "signed by /CN=Brelvo test maker as \"Brelvo在线升级程序\"" "$work/verify.log" ||
    fail "the signature does not name the maker and the wizard: $(cat "$work/verify.log")"
# The maker may name it otherwise.
cp "$wizard" "$work/named.exe"
BRELVO_SIGN_PASSWORD=$password BRELVO_SIGN_DESCRIPTION="Brelvo 升级" bash "$sign" "$work/named.exe" >/dev/null
verifies "$work/named.exe" root || fail "the exe signed under its own name does not verify: $(cat "$work/verify.log")"
grep -qF 'as "Brelvo 升级"' "$work/verify.log" || fail "the name set is not the signature's: $(cat "$work/verify.log")"
! verifies "$wizard" root || fail "the unsigned wizard verifies"
if grep -qF 'secret' "$work/arguments"; then
    fail "the password was on osslsigncode's command line"
fi

# A wrong password, and a timestamp server that does not answer: nothing is
# signed, and the exe is as it was.
cp "$wizard" "$work/wrong.exe"
if BRELVO_SIGN_PASSWORD=wrong bash "$sign" "$work/wrong.exe" 2>"$work/wrong.log"; then
    fail "signed with a wrong password"
fi
cmp -s "$wizard" "$work/wrong.exe" || fail "a failed signing changed the exe"
cp "$wizard" "$work/no-timestamp.exe"
if BRELVO_SIGN_PASSWORD=$password BRELVO_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/ \
    bash "$sign" "$work/no-timestamp.exe" 2>"$work/no-timestamp.log"; then
    fail "signed without the timestamp asked for"
fi
cmp -s "$wizard" "$work/no-timestamp.exe" || fail "a failed timestamp changed the exe"
leftovers=$(find "$work" -maxdepth 1 -name '*.exe.*' | wc -l)
((leftovers == 0)) || fail "a failed signing left files behind"

cp "$work/by-variable.exe" "$signed"
echo "sign test: passed"
