#!/usr/bin/env bash
# The servers of the Windows transfer tests, on the Linux side, for as long
# as the tests run: started by a CTest fixture, stopped by another.
#   transfer-servers.sh start STATE SECRET_KEY SCRIPTS   the servers, their ports in STATE/*.port
#   transfer-servers.sh stop STATE
# STATE/served/Brelvo.exe is the signed file they serve; STATE/other/Brelvo.exe
# one signed by another key; fault.log the fault server's requests.
# STATE/patched holds a release made from STATE/base with a few KiB changed,
# signed, and the zstd patch from the base beside it; patched.log the
# requests of its server. The https servers'
# certificates: elsewhere (for another name) is in STATE/authorities.pem with
# trusted, untrusted (for 127.0.0.1) is not. The proxies log what passes through
# them to STATE/proxy.requests and STATE/login-proxy.requests; the second asks
# for a Windows login and lets nothing through. The first serves the
# auto-configuration scripts, logged to STATE/proxy.scripts, and holds a port
# that refuses connections, in STATE/dead.port.
set -euo pipefail
# shellcheck source=scripts/wizard-desktop.sh
source "$(dirname "$0")/../../scripts/wizard-desktop.sh"
action=$1 state=$2

if [[ $action == stop ]]; then
    for pid in "$state"/*.pid; do
        # By id and start time: a file left by a run long ago names an id
        # that another process may have now.
        [[ ! -e $pid ]] || signal_processes TERM "$(cat "$pid")"
        rm -f "$pid"
    done
    exit 0
fi

secret_key=$3 scripts=$4 windows_scripts=$(dirname "$0")
"$0" stop "$state"
rm -rf "$state"
mkdir -p "$state/served" "$state/other"
# Signed under the name it is installed as, which the signature names.
head -c 3000000 /dev/urandom >"$state/served/Brelvo.exe"
minisign -S -s "$secret_key" -m "$state/served/Brelvo.exe" >/dev/null
head -c 100000 /dev/urandom >"$state/other/Brelvo.exe"
minisign -G -W -p "$state/other/key.pub" -s "$state/other/key" >/dev/null
minisign -S -s "$state/other/key" -m "$state/other/Brelvo.exe" >/dev/null

head -c 2000000 /dev/urandom >"$state/base"
mkdir -p "$state/patched"
{ head -c 1000000 "$state/base"; head -c 4096 /dev/urandom; tail -c +1004097 "$state/base"; } \
    >"$state/patched/Brelvo.exe"
minisign -S -s "$secret_key" -m "$state/patched/Brelvo.exe" >/dev/null
digits=$(b2sum "$state/base" | cut -c 1-32)
zstd -q -19 --patch-from="$state/base" "$state/patched/Brelvo.exe" -o "$state/patched/Brelvo.exe.from-$digits.zst" \
    2>/dev/null

# RSA keys: Wine's crypt32 finds about one valid P-256 ECDSA signature in
# 75 invalid, which would fail a run now and then with a fresh certificate.
for certificate in trusted:IP:127.0.0.1 elsewhere:DNS:elsewhere.invalid untrusted:IP:127.0.0.1; do
    name=${certificate%%:*}
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj /CN=brelvo-test \
        -addext "subjectAltName=${certificate#*:}" -keyout "$state/$name.key" -out "$state/$name.pem" 2>/dev/null
done
cat "$state/trusted.pem" "$state/elsewhere.pem" >"$state/authorities.pem"

# Detached from CTest's pipes; each prints "PORT <n>" once it listens.
serve() {
    local name=$1
    shift
    setsid /usr/bin/python3 "$@" >"$state/$name.port" 2>"$state/$name.log" </dev/null &
    process_entry $! >"$state/$name.pid" || echo "$!:ended" >"$state/$name.pid"
}
serve fault "$scripts/fault_server.py" --payload "$state/served/Brelvo.exe" --log "$state/fault.log"
serve other "$scripts/fault_server.py" --payload "$state/other/Brelvo.exe" --log "$state/other.log"
serve patched "$scripts/folder_server.py" --root "$state/patched" --log "$state/patched.log"
serve ftp "$scripts/ftp_server.py" --root "$state/served" --user maker secret
for name in elsewhere untrusted; do
    serve "$name" "$scripts/fault_server.py" --payload "$state/served/Brelvo.exe" --log "$state/$name.requests" \
        --tls "$state/$name.pem" "$state/$name.key"
done
serve proxy "$windows_scripts/proxy_server.py" --log "$state/proxy.requests" --script-log "$state/proxy.scripts" \
    --dead-port "$state/dead.port"
serve login-proxy "$windows_scripts/proxy_server.py" --log "$state/login-proxy.requests" --ask-windows-login
for name in fault other patched ftp elsewhere untrusted proxy login-proxy; do
    for _ in $(seq 100); do
        grep -qs '^PORT ' "$state/$name.port" && continue 2
        sleep 0.1
    done
    echo "the $name server did not start: $(cat "$state/$name.log")" >&2
    exit 1
done
