#!/usr/bin/env bash
# The wizard's keyboard as a user meets it: for each row of the key table, a
# fresh wizard beside an old Brelvo, real key events through xdotool, and
# after each key the key F9, which the wizard must answer with its state
# (KeyDriver.cpp); then the focus, the page, the button place and the
# outcome.
#
#   key-test.sh TABLE DRIVER SECRET_KEY PORT SERVER [STAND_IN WINE_RUN WINE_PREFIX]
#
# With the last three the driver is a Windows program run under Wine on the
# caller's display, and STAND_IN the Windows Brelvo; without them it runs on
# a virtual display of its own, beside a Brelvo that is a shell script.
set -euo pipefail
# shellcheck source=scripts/wizard-desktop.sh
source "$(dirname "$0")/../../scripts/wizard-desktop.sh"
guard_process_group "$@"
table=$1 driver=$2 secret_key=$3 port=$4 server=$5
stand_in=${6:-} wine_run=${7:-} prefix=${8:-}
url_path=files/Update/Tandrel/Brelvo.exe
export LC_ALL=C.UTF-8

work=$(mktemp -d)
cleanup() {
    end_guard
    end_remembered KILL
    wait 2>/dev/null || true
    release_display
    rm -rf "$work"
}
trap cleanup EXIT

if [[ -z $wine_run ]]; then
    start_virtual_display "$work" || { echo "no display of its own" >&2; exit 1; }
    remember_process "$display_pid"
    # A Brelvo that notes the folder it was started in.
    stand_in=$work/stand-in
    printf '#!/bin/sh\npwd > "$(dirname "$0")/brelvo-ran"\n' >"$stand_in"
    chmod 755 "$stand_in"
    wizard_name=brelvo-upgrade
else
    wizard_name=brelvo-upgrade.exe
fi

# The files each server mode serves: a Brelvo that differs from the old one,
# large enough that the paced "served" download spans two seconds.
for mode in held served unsigned; do
    mkdir -p "$work/$mode/$(dirname "$url_path")"
    { cat "$stand_in"; head -c 262144 /dev/zero; } >"$work/$mode/$url_path"
    [[ $mode == unsigned ]] || minisign -S -s "$secret_key" -m "$work/$mode/$url_path" >/dev/null
done
declare -A server_options=([held]="--hold-after 1000" [served]="--rate 131072" [unsigned]="")

failures=0
row=0
fail_row() {
    local gone
    # Every later row would fail for it too.
    if gone=$(display_gone); then
        echo "key test: $gone (at row $row)" >&2
        exit 1
    fi
    echo "row $row ($line): $*" >&2
    [[ -s $work/wizard.log ]] && sed 's/^/    wizard: /' "$work/wizard.log" >&2
    failures=$((failures + 1))
}

start_server() {
    rm -f "$work/port"
    # shellcheck disable=SC2086 # the options are words
    /usr/bin/python3 "$server" --root "$work/$1" --port "$port" --port-file "$work/port" ${server_options[$1]} \
        2>"$work/server.log" &
    server_pid=$!
    # Ended by this script, and not to be reported as killed.
    disown "$server_pid"
    server_process=$(process_entry "$server_pid") && remembered+=("$server_process")
    wait_until 30 test -e "$work/port"
}

# Asks the wizard for its state; false when it does not answer in time. A
# loop that spins never answers; a loaded machine under Wine may take more
# than a second to, and its window may have lost the keyboard for a moment,
# so the key is sent again after asking for the keyboard before the wizard is
# taken for silent.
ask() {
    rm -f "$folder/state"
    local _
    for _ in 1 2 3 4; do
        xdotool key F9
        wait_until 5 test -e "$folder/state" && return 0
        activate
    done
    return 1
}
state_of() { sed -n "s/^$1=//p" "$folder/state"; }

# Asks for the keyboard for the wizard's window: under Wine it takes keys
# once the window manager has made it the active window; without a window
# manager the focus is set directly.
activate() {
    { timeout 10 xdotool windowactivate --sync "$window" || timeout 10 xdotool windowfocus --sync "$window"; } \
        2>/dev/null || true
}

# Ends the row's wizard, also one whose window never showed: under Wine its
# process is not the one started but one whose command line names its folder.
# A wizard left behind would hold the test's output open.
end_row_wizard() {
    local started=
    started=$(cat "$work/wizard.pid" 2>/dev/null) || true
    signal_processes KILL ${owner:+"$owner"} ${started:+"$started"}
    pkill -KILL -f -- "$(basename "$work").row-$row.$wizard_name" 2>/dev/null || true
}

# One row; false, after saying why, when it does not hold.
run_row() {
    local server_mode=$1 keys=$2 focus=$3 page=$4 place=$5 outcome=$6
    folder=$work/row-$row
    mkdir -p "$folder"
    cp "$driver" "$folder/$wizard_name"
    cp "$stand_in" "$folder/Brelvo.exe"
    : >"$work/wizard.log"
    server_pid=
    if [[ $server_mode != none ]]; then
        start_server "$server_mode" ||
            { fail_row "the update server did not start: $(tail -n 3 "$work/server.log")"; return 1; }
    fi
    rm -f "$work/wizard.pid" "$work/wizard.exit"
    {
        cd "$folder"
        if [[ -n $wine_run ]]; then
            "$wine_run" "$prefix" "$wizard_name" 2>>"$work/wizard.log" &
        else
            "./$wizard_name" 2>>"$work/wizard.log" &
        fi
        # Named with its start time, for its id may be another's once it ends.
        process_entry $! >"$work/wizard.pid" || echo "$!:ended" >"$work/wizard.pid"
        status=0
        wait $! || status=$?
        echo "$status" >"$work/wizard.exit"
    } 2>/dev/null &
    remember_process $!
    wait_until 30 test -s "$work/wizard.pid" || { fail_row "the wizard did not start"; return 1; }
    window=$(visible_window 60 --name '^Brelvo在线升级程序V1\.3$') ||
        { fail_row "the window did not appear"; return 1; }
    # The wizard's own process, which owns its window (under Wine not the one started).
    owner=$(process_entry "$(xdotool getwindowpid "$window")") && remembered+=("$owner")
    # Keys reach it once it has the keyboard, a moment after it shows.
    local deadline=$((SECONDS + 30))
    until activate; ask; do
        ((SECONDS < deadline)) || { fail_row "the wizard did not answer after it started"; return 1; }
    done

    local -a steps=()
    [[ $keys == - ]] || read -r -a steps <<<"$keys"
    local index last=$((${#steps[@]} - 1))
    for index in "${!steps[@]}"; do
        local step=${steps[$index]}
        case $step in
        click-next) click_at "$window" "${next_button[@]}" ;;
        await-run)
            local deadline=$((SECONDS + 60))
            until ask && [[ $(state_of place) == run ]]; do
                ((SECONDS < deadline)) || { fail_row "the button place never read 运行"; return 1; }
            done
            ;;
        # A click of the mouse at the download page's button place.
        click-place) click_at "$window" "${start_button[@]}" ;;
        # A button just shown ignores a click for the double-click interval.
        settle) sleep 0.6 ;;
        # A second key some time after the first, as a user presses it again.
        later) sleep 0.8 ;;
        *) xdotool key "$step" ;;
        esac
        # The key that ends the wizard leaves nobody to answer.
        if ((index < last)) || [[ $outcome == running ]]; then
            ask || { fail_row "the wizard stopped answering after $step"; return 1; }
        fi
    done

    case $outcome in
    running)
        # An access key clicks its button a moment later, as a click animates.
        local seen deadline=$((SECONDS + 5))
        until seen="focus=$(state_of focus) page=$(state_of page) place=$(state_of place)"
            [[ $seen == "focus=$focus page=$page place=$place" ]]; do
            ((SECONDS < deadline)) || { fail_row "expected focus=$focus page=$page place=$place, saw $seen"; return 1; }
            ask || { fail_row "the wizard stopped answering"; return 1; }
        done
        [[ ! -e $folder/brelvo-ran ]] || { fail_row "Brelvo was started"; return 1; }
        ;;
    exit | ran)
        wait_until 30 test -s "$work/wizard.exit" || { fail_row "the wizard did not end"; return 1; }
        [[ $(cat "$work/wizard.exit") == 0 ]] || { fail_row "the wizard ended with $(cat "$work/wizard.exit")"; return 1; }
        if [[ $outcome == exit ]]; then
            [[ ! -e $folder/brelvo-ran ]] || { fail_row "Brelvo was started"; return 1; }
        else
            wait_until 30 test -e "$folder/brelvo-ran" || { fail_row "Brelvo was not started"; return 1; }
            if [[ $server_mode == served ]]; then
                cmp -s "$folder/Brelvo.exe" "$work/served/$url_path" || { fail_row "the update was not installed"; return 1; }
            fi
        fi
        ;;
    esac
}

while read -r server_mode keys_and_rest; do
    [[ -z $server_mode || $server_mode == \#* ]] && continue
    row=$((row + 1))
    # The keys are the words before the last four columns.
    read -r -a words <<<"$keys_and_rest"
    count=${#words[@]}
    keys=${words[*]:0:count-4}
    line="$server_mode $keys"
    owner='' server_pid='' server_process=''
    run_row "$server_mode" "$keys" "${words[@]:count-4}" || true
    end_row_wizard
    [[ -z ${server_pid:-} ]] || signal_processes KILL "$server_process"
    wait_until 30 test -s "$work/wizard.exit" || true
    # The next row's server takes the port.
    [[ -z ${server_pid:-} ]] || wait_until 30 bash -c "! kill -0 $server_pid 2>/dev/null" || true
done <"$table"

if ((failures > 0)); then
    echo "key test: $failures of $row rows failed" >&2
    exit 1
fi
echo "key test: all $row rows hold"
