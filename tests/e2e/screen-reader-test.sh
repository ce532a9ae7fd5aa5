#!/usr/bin/env bash
# The built wizard as a screen reader reads it over AT-SPI, on a virtual X
# display and a session bus of the test's own, with the screen reader's flag
# set on the accessibility bus as a screen reader sets it.
#
#   screen-reader-test.sh WIZARD OLD_BRELVO NEW_BRELVO SECRET_KEY PORT SERVER READER
#
# Run 1 downloads a signed release that the server holds half way: the
# welcome page, the download page and the bar's value under way.
# Run 2 meets a release without its signature: the failure notice is told.
set -euo pipefail
wizard=$1 old_brelvo=$2 new_brelvo=$3 secret_key=$4 port=$5 server=$6 reader=$7
url_path=files/Update/Tandrel/Brelvo.exe
export LC_ALL=C.UTF-8

fail() {
    echo "screen reader test: $*" >&2
    exit 1
}

work=$(mktemp -d)
cleanup() {
    end_remembered TERM
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/wizard-desktop.sh
source "$(dirname "$0")/../../scripts/wizard-desktop.sh"
start_virtual_display "$work" || fail "no display of its own"
remember_process "$display_pid"

# A session bus of its own: the accessibility bus and its registry start on
# it when first asked for.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>"$work/bus.log" &
remember_process $!
wait_until 30 test -s "$work/bus" || fail "the session bus did not start: $(cat "$work/bus.log")"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
unset AT_SPI_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY NO_AT_BRIDGE
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:ScreenReaderEnabled variant:boolean:true >/dev/null ||
    fail "the accessibility bus did not start: $(cat "$work/bus.log")"

folder="$work/brelvo"
mkdir -p "$folder" "$work/served/$(dirname "$url_path")"
cp "$wizard" "$folder/brelvo-upgrade"
cp "$old_brelvo" "$folder/Brelvo.exe"
cp "$new_brelvo" "$work/served/$url_path"
minisign -S -s "$secret_key" -m "$work/served/$url_path" >/dev/null

/usr/bin/python3 "$server" --root "$work/served" --port "$port" --port-file "$work/port" \
    --log "$work/requests" --hold-after $(($(stat -c %s "$new_brelvo") / 2)) 2>"$work/server.log" &
remember_process $!
wait_until 30 test -e "$work/port" ||
    fail "the update server is not listening on 127.0.0.1:$port: $(cat "$work/server.log")"

read_wizard() {
    "$folder/brelvo-upgrade" 2>>"$work/wizard.log" &
    local wizard_pid=$!
    remember_process "$wizard_pid"
    local window
    window=$(window_of "$wizard_pid") || fail "the wizard's window did not appear: $(cat "$work/wizard.log")"
    /usr/bin/python3 "$reader" "$wizard_pid" "$window" "$1" ||
        fail "run '$1': $(cat "$work/wizard.log")"
    kill -TERM "$wizard_pid"
    wait "$wizard_pid" || fail "the wizard ended with $? after SIGTERM"
}

read_wizard download
rm "$work/served/$url_path.minisig"
read_wizard failure
echo "screen reader test: passed"
