#!/usr/bin/env bash
# The demonstration run: installs what is missing, builds a wizard that
# fetches its update from a server on this machine, puts it in a folder next
# to an old Brelvo 1.0, serves a signed Brelvo 2.0 and opens the wizard there.
# Click Next, Start, watch the bar, then "运行": Brelvo 2.0 opens.
#
#   scripts/run.sh          on your display, for you to click
#   scripts/run.sh --auto   on a virtual display of its own, clicked through
#                           by xdotool; exits 0 once Brelvo 2.0 has started
#
# Without a display it runs as with --auto, since nobody could click.
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1-} in
'') auto=false ;;
--auto) auto=true ;;
*)
    echo "usage: scripts/run.sh [--auto]" >&2
    exit 2
    ;;
esac
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]] && ! $auto; then
    echo "run.sh: there is no display, so the wizard runs on a virtual one and is clicked through (--auto)."
    auto=true
fi
bash scripts/install-deps.sh
# shellcheck source=scripts/wizard-desktop.sh
source scripts/wizard-desktop.sh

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

# The update server's files (the new Brelvo and its signature), and what
# else this run starts, all ended when it ends.
served=$(mktemp -d)
stop_all() {
    end_remembered TERM
    wait 2>/dev/null || true
    release_display
    rm -rf "$served"
}
trap stop_all EXIT
mkdir -p "$served/$(dirname "$url_path")"
cp "$build/demo/demo-brelvo-new" "$served/$url_path"
minisign -S -s "$key.key" -m "$served/$url_path" >/dev/null

# Paced so that the download takes about eight seconds and the bar can be watched.
size=$(stat -c %s "$served/$url_path")
/usr/bin/python3 scripts/demo-server.py --root "$served" --port "$port" \
    --port-file "$served/port" --rate $((size / 8 + 1)) &
server_pid=$!
remember_process "$server_pid"
for _ in $(seq 100); do
    [[ -f $served/port ]] && break
    kill -0 "$server_pid" 2>/dev/null || { echo "run.sh: the update server did not start" >&2; exit 1; }
    sleep 0.1
done
[[ -f $served/port ]] || { echo "run.sh: the update server did not start in time" >&2; exit 1; }

echo "Update server on http://127.0.0.1:$port/ serving Brelvo 2.0; Brelvo 1.0 is in $folder"

brelvo_was() {
    if cmp -s "$folder/Brelvo.exe" "$build/demo/demo-brelvo-new"; then
        echo "Brelvo.exe in $folder is now Brelvo 2.0."
    else
        echo "Brelvo.exe in $folder is still Brelvo 1.0."
    fi
}

if ! $auto; then
    echo "In the wizard: 下一步 (Next), 开始下载 (Start), wait for 运行 (Run) and click it."
    status=0
    "$folder/brelvo-upgrade" || status=$?
    brelvo_was
    exit "$status"
fi

fail() {
    echo "run.sh: $*" >&2
    brelvo_was >&2
    exit 1
}
start_virtual_display "$served" || fail "no virtual display"
remember_process "$display_pid"
echo "Virtual display $DISPLAY started; nothing can be seen on it."

{
    "$folder/brelvo-upgrade" 2>"$served/wizard.log" &
    echo $! >"$served/wizard.pid"
    status=0
    wait $! || status=$?
    echo "$status" >"$served/wizard.exit"
} &
remember_process $!
wait_until 30 test -s "$served/wizard.pid" || fail "the wizard did not start"
wizard_pid=$(cat "$served/wizard.pid")
remember_process "$wizard_pid"
window=$(window_of "$wizard_pid") || fail "the wizard's window did not appear: $(cat "$served/wizard.log")"
echo "The wizard's window is open."

click_at "$window" "${next_button[@]}"
echo "Clicked 下一步 (Next): the download page."
click_at "$window" "${start_button[@]}"
echo "Clicked 开始下载 (Start): downloading Brelvo 2.0, which takes about eight seconds."
# The new Brelvo is in place once it is there and the wizard no longer holds
# it open, as it does until the download has finished: run before that, it
# would be busy.
holds_brelvo() { find "/proc/$wizard_pid/fd" -lname "*/Brelvo.exe" 2>/dev/null | grep -q .; }
installed() { cmp -s "$folder/Brelvo.exe" "$build/demo/demo-brelvo-new" && ! holds_brelvo; }
wait_until 60 installed || fail "Brelvo 2.0 did not arrive: $(cat "$served/wizard.log")"
echo "Brelvo 2.0 is in place, its signature checked."

click_at "$window" "${start_button[@]}" # 运行, where Start was
echo "Clicked 运行 (Run)."
brelvo_window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Brelvo 2\.0$' | head -n 1) ||
    fail "Brelvo 2.0 did not start: $(cat "$served/wizard.log")"
remember_process "$(xdotool getwindowpid "$brelvo_window")"
wait_until 30 test -s "$served/wizard.exit" || fail "the wizard did not end after Run"
wizard_status=$(cat "$served/wizard.exit")
[[ $wizard_status == 0 ]] || fail "the wizard ended with $wizard_status: $(cat "$served/wizard.log")"
echo "Brelvo 2.0 has started and the wizard has ended with 0; the run closes them both."
