#!/usr/bin/env bash
# The demonstration run: installs what is missing, builds a wizard that
# fetches its update from a server on this machine, puts it in a folder next
# to an old Brelvo 1.0, serves a signed Brelvo 2.0 and opens the wizard there.
# Click Next, Start, watch the bar, then "运行": Brelvo 2.0 opens.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    cat >&2 <<'EOF'
run.sh: there is no display to show the wizard on (DISPLAY is not set).
Run it in a desktop session, or from a remote shell with X forwarding (ssh -X).
Without any screen, a virtual one does, though nothing can be seen on it:
    xvfb-run -a -s '-screen 0 1024x768x24' bash scripts/run.sh
EOF
    exit 1
fi

build=build/demo
mkdir -p "$build"

# The signing key of this demonstration, made once and kept with its build.
key="$build/demo-key"
if [[ ! -f $key.pub || ! -f $key.key ]]; then
    rm -f "$key.pub" "$key.key"
    minisign -G -W -p "$key.pub" -s "$key.key" >/dev/null
fi
public_key=$(sed -n 2p "$key.pub")

# The address is built into the wizard, so its port is kept from run to run
# and only changed when another program has taken it meanwhile.
port_is_free() {
    /usr/bin/python3 -c 'import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))' "$1" 2>/dev/null
}
port=$(cat "$build/demo-port" 2>/dev/null || true)
if [[ -z $port ]] || ! port_is_free "$port"; then
    port=$(/usr/bin/python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])')
    echo "$port" >"$build/demo-port"
fi
url_path=files/Update/Tandrel/Brelvo.exe

cmake --preset default -B "$build" \
    -DBRELVO_UPDATE_URL="http://127.0.0.1:$port/$url_path" \
    -DBRELVO_UPDATE_PUBLIC_KEY="$public_key" \
    -DBRELVO_ALLOW_UNSIGNED_UPDATES=OFF
cmake --build "$build" --target brelvo-upgrade demo-brelvo-old demo-brelvo-new

# The user's folder: the wizard beside the Brelvo it upgrades, afresh each run.
folder="$build/brelvo"
rm -rf "$folder"
mkdir -p "$folder"
cp "$build/app/brelvo-upgrade" "$folder/"
cp "$build/demo/demo-brelvo-old" "$folder/Brelvo.exe"

# The update server's files: the new Brelvo and its signature.
served=$(mktemp -d)
server_pid=
stop_server() {
    if [[ -n $server_pid ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$served"
}
trap stop_server EXIT
mkdir -p "$served/$(dirname "$url_path")"
cp "$build/demo/demo-brelvo-new" "$served/$url_path"
minisign -S -s "$key.key" -m "$served/$url_path" >/dev/null

# Paced so that the download takes about eight seconds and the bar can be watched.
size=$(stat -c %s "$served/$url_path")
/usr/bin/python3 scripts/demo-server.py --root "$served" --port "$port" \
    --port-file "$served/port" --rate $((size / 8 + 1)) &
server_pid=$!
for _ in $(seq 100); do
    [[ -f $served/port ]] && break
    kill -0 "$server_pid" 2>/dev/null || { echo "run.sh: the update server did not start" >&2; exit 1; }
    sleep 0.1
done
[[ -f $served/port ]] || { echo "run.sh: the update server did not start in time" >&2; exit 1; }

echo "Update server on http://127.0.0.1:$port/ serving Brelvo 2.0; Brelvo 1.0 is in $folder"
echo "In the wizard: 下一步 (Next), 开始下载 (Start), wait for 运行 (Run) and click it."
status=0
"$folder/brelvo-upgrade" || status=$?
if cmp -s "$folder/Brelvo.exe" "$build/demo/demo-brelvo-new"; then
    echo "Brelvo.exe in $folder is now Brelvo 2.0."
else
    echo "Brelvo.exe in $folder is still Brelvo 1.0."
fi
exit "$status"
