#!/usr/bin/env bash
# The built Windows wizard as a user meets it, under Wine on the test run's
# display: real clicks at its buttons' places, a server on 127.0.0.1 on the
# Linux side, an old Brelvo beside it in a folder of its own.
#
#   desktop-test.sh SCENARIO WINE_RUN WINE_PREFIX WIZARD OLD_BRELVO NEW_BRELVO SECRET_KEY PORT SERVER PROBE [LIMITED_START]
#
# success: Next, Start, then Run once the new Brelvo is in place and 运行
#          shows: the wizard ends with 0 and the new Brelvo's window appears.
# held-at-run: as success, but another program holds the new Brelvo.exe
#          without sharing it when Run is clicked, and lets it go 2 s later:
#          Brelvo still starts.
# chinese-folder: the same in a folder with a Chinese name.
# folder-name: in a folder whose name GBK cannot hold: nothing is fetched,
#          the notice names the folder's name, and Run starts the old Brelvo.
# refused: the update is signed by another key: the old Brelvo stays, the
#          failure notice shows, and Run starts the old Brelvo.
# enter2:  Next clicked, then Start pressed with Return, and Return again
#          0.8 s later, while the file comes over about 10 s: the second key
#          does not drop the download, the new Brelvo is put in place and
#          Run starts it.
# killed:  the wizard is killed half way: the old Brelvo is still there,
#          whole; the next run asks for the rest of the half it kept, with a
#          Range, installs the update and leaves nothing of it behind.
# no-rights: in a folder nobody may change (immutable on the Linux side),
#          started as Wine starts programs, elevated, so not asking again:
#          Start fetches nothing and says the rights were not granted, and
#          Run starts the old Brelvo.
# elevation: the same folder, a user's start (a limited token): the wizard
#          starts itself again with the elevation verb and the marker and
#          waits; that instance's Run ends it, and the first one starts the
#          old Brelvo and ends with 0.
# second-wizard: as elevation, and a second user's start while the first
#          waits: it asks nothing, shows no window and ends with 0.
# marked:  the success road for a wizard started by hand with the marker,
#          which no wizard waits for: its Run starts the new Brelvo.
set -euo pipefail
# shellcheck source=scripts/wizard-desktop.sh
source "$(dirname "$0")/../../scripts/wizard-desktop.sh"
guard_process_group "$@"
scenario=$1 wine_run=$2 prefix=$3 wizard=$4 old_brelvo=$5 new_brelvo=$6 secret_key=$7 port=$8 server=$9
# What reads the window and holds files under Wine (DesktopProbe.cpp), and
# the elevation scenario's launcher.
probe=${10} limited_start=${11-}
url_path=files/Update/Tandrel/Brelvo.exe
title='^Brelvo在线升级程序V1\.3$'
artifacts=$(dirname "$wizard")/../../artifacts

fail() {
    local gone
    if gone=$(display_gone); then
        echo "windows desktop test ($scenario): $gone" >&2
    else
        echo "windows desktop test ($scenario): $*" >&2
    fi
    exit 1
}

work=$(mktemp -d)
cleanup() {
    end_guard
    end_remembered CONT
    end_remembered TERM
    wait 2>/dev/null || true
    [[ ! -d ${folder:-} ]] || chattr -i "$folder" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The user's folder: the wizard beside the old Brelvo.
case $scenario in
chinese-folder) folder="$work/用户/升级" ;;
folder-name) folder="$work/Trần/한국어" ;;
*) folder="$work/brelvo" ;;
esac
mkdir -p "$folder" "$work/served/$(dirname "$url_path")"
cp "$wizard" "$folder/brelvo-upgrade.exe"
cp "$old_brelvo" "$folder/Brelvo.exe"
if [[ $scenario == enter2 ]]; then
    # A Brelvo of 3 MB, sent at 300 kB/s.
    { cat "$new_brelvo"; head -c $((3000000 - $(stat -c %s "$new_brelvo"))) /dev/zero; } >"$work/served/$url_path"
else
    cp "$new_brelvo" "$work/served/$url_path"
fi
if [[ $scenario == refused ]]; then
    minisign -G -W -p "$work/other.pub" -s "$work/other.key" >/dev/null
    secret_key=$work/other.key
fi
minisign -S -s "$secret_key" -m "$work/served/$url_path" >/dev/null

[[ $scenario != elevation && $scenario != second-wizard ]] || cp "$limited_start" "$work/limited-start.exe"
if [[ $scenario == no-rights || $scenario == elevation || $scenario == second-wizard ]]; then
    # Wine, run by root, writes read-only folders: an immutable one stops it.
    # That takes root and a file system with the attribute.
    if ! chattr +i "$folder" 2>/dev/null; then
        echo "windows desktop test ($scenario): not run: this user or file system cannot make a folder immutable" >&2
        exit 77
    fi
fi

# Serves the update; --hold-after stops half way.
start_server() {
    rm -f "$work/port"
    /usr/bin/python3 "$server" --root "$work/served" --port "$port" --port-file "$work/port" \
        --log "$work/requests" "$@" 2>"$work/server.log" &
    server_pid=$!
    remember_process "$server_pid"
    wait_until 30 test -e "$work/port" ||
        fail "the update server is not listening on 127.0.0.1:$port: $(cat "$work/server.log")"
}

# The wizard from its folder, its exit status noted by a shell that waits for it.
start_wizard() {
    rm -f "$work/wizard.pid" "$work/wizard.exit" "$work/requests"
    {
        cd "$folder"
        if [[ $scenario == elevation || $scenario == second-wizard ]]; then
            "$wine_run" "$prefix" "$work/limited-start.exe" brelvo-upgrade.exe 2>"$work/wizard.log" &
        elif [[ $scenario == marked ]]; then
            "$wine_run" "$prefix" brelvo-upgrade.exe --brelvo-upgrade-elevated 2>"$work/wizard.log" &
        else
            "$wine_run" "$prefix" brelvo-upgrade.exe 2>"$work/wizard.log" &
        fi
        echo $! >"$work/wizard.pid"
        status=0
        wait $! || status=$?
        echo "$status" >"$work/wizard.exit"
    } &
    remember_process $!
    wait_until 30 test -s "$work/wizard.pid" || fail "the wizard did not start"
    wizard_pid=$(cat "$work/wizard.pid")
    remember_process "$wizard_pid"
    window=$(visible_window 60 --name "$title") ||
        fail "the wizard's window did not appear: $(cat "$work/wizard.log")"
}

# The buttons' centres in the window's client area.
click() { click_at "$window" "$@"; }
next_and_start() {
    click 249 293 # Next (下一步)
    sleep 0.5
    click 246 293 # Start (开始下载), in the download page's button place
}

wizard_ended_with_0() {
    wait_until 60 test -s "$work/wizard.exit" || fail "the wizard did not end after Run"
    [[ $(cat "$work/wizard.exit") == 0 ]] ||
        fail "the wizard ended with $(cat "$work/wizard.exit"): $(cat "$work/wizard.log")"
}

# Whether the wizard shows 运行: only then is the update in place and the
# install done with the file.
run_shows() { "$wine_run" "$prefix" "$probe" run-shows 2>/dev/null; }

# Whether a click on Run has been taken: Brelvo 2.0 shows, or the wizard is
# busy starting it, or has ended.
run_taken() {
    xdotool search --onlyvisible --name '^Brelvo 2\.0$' >/dev/null || ! "$wine_run" "$prefix" "$probe" answers 2>/dev/null
}

# Run (运行), where Start was, once it shows, until Brelvo $1's window shows.
run_brelvo() {
    wait_until 60 run_shows || fail "运行 did not show: $(cat "$work/wizard.log")"
    click_until 60 "$window" 246 293 xdotool search --onlyvisible --name "^Brelvo $1\$" >/dev/null ||
        fail "Run started no Brelvo $1: $(cat "$work/wizard.log")"
}

# The started Brelvo's window; the stand-in is ended again.
brelvo_window_appears() {
    local brelvo brelvo_pid
    brelvo=$(visible_window 60 --name "^Brelvo $1\$") ||
        fail "the window of Brelvo $1 did not appear: $(cat "$work/wizard.log")"
    brelvo_pid=$(xdotool getwindowpid "$brelvo") || fail "the window of Brelvo $1 has no process id"
    remember_process "$brelvo_pid"
    kill "$brelvo_pid"
}

# The window with openbox's frame, into the artifacts.
shoot() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "$((WIDTH + 20))x$((HEIGHT + 60))+$((X - 10))+$((Y - 45))" +repage "$artifacts/$1"
}

# Z:\... for a folder of the Linux side.
windows_name() { printf 'Z:%s' "${1//\//\\}"; }
# The process whose whole command line, quotes left out, is $1 (under Wine,
# the Windows one).
running() {
    local entry line
    for entry in /proc/[0-9]*; do
        # Wine pads the command line with NULs.
        { line=$(tr -s '\0' ' ' <"$entry/cmdline"); } 2>/dev/null || continue
        line=${line//\"/}
        if [[ ${line% } == "$1" ]]; then
            echo "${entry#/proc/}"
            return 0
        fi
    done
    return 1
}

leftovers() { find "$folder" -name '.Brelvo.exe.*.brelvo-part' | wc -l; }

case $scenario in
success | chinese-folder | marked)
    start_server
    start_wizard
    next_and_start
    wait_until 60 cmp -s "$folder/Brelvo.exe" "$new_brelvo" ||
        fail "the new Brelvo was not put in place: $(cat "$work/wizard.log")"
    run_brelvo 2.0
    brelvo_window_appears 2.0
    wizard_ended_with_0
    ;;
held-at-run)
    start_server
    start_wizard
    next_and_start
    wait_until 60 run_shows || fail "运行 did not show: $(cat "$work/wizard.log")"
    cmp -s "$folder/Brelvo.exe" "$new_brelvo" || fail "the new Brelvo was not put in place: $(cat "$work/wizard.log")"
    "$wine_run" "$prefix" "$probe" hold "$(windows_name "$folder")\\Brelvo.exe" "$(windows_name "$work")\\holding" \
        "$(windows_name "$work")\\release" 2>/dev/null &
    remember_process $!
    wait_until 60 test -e "$work/holding" || fail "the new Brelvo.exe could not be held"
    # Run (运行), until a click is taken: the wizard then starts Brelvo (or
    # waits for the file, busy) or ends. The file is let go 2 s later.
    click_until 60 "$window" 246 293 run_taken || fail "no click on Run was taken"
    sleep 2
    touch "$work/release"
    brelvo_window_appears 2.0
    wizard_ended_with_0
    ! grep -q "is not started" "$work/wizard.log" || fail "Run reported the held file: $(cat "$work/wizard.log")"
    ;;
enter2)
    start_server --rate 300000
    start_wizard
    click 249 293 # Next (下一步)
    # Wine gives keys to the window the window manager made active.
    timeout 10 xdotool windowactivate --sync "$window" || fail "the wizard's window could not be activated"
    xdotool key Return
    wait_until 30 grep -qs "GET /$url_path " "$work/requests" ||
        fail "Return on 开始下载 asked for no download: $(cat "$work/wizard.log")"
    sleep 0.8
    xdotool key Return
    installed_or_ended() { cmp -s "$folder/Brelvo.exe" "$work/served/$url_path" || [[ -s $work/wizard.exit ]]; }
    wait_until 60 installed_or_ended || fail "the new Brelvo was not put in place: $(cat "$work/wizard.log")"
    [[ ! -s $work/wizard.exit ]] || fail "the second Return ended the wizard: $(cat "$work/wizard.log")"
    ! xdotool search --onlyvisible --name '^Brelvo 1\.0$' >/dev/null || fail "the old Brelvo was started"
    sleep 1
    run_brelvo 2.0
    brelvo_window_appears 2.0
    wizard_ended_with_0
    ;;
refused)
    start_server
    start_wizard
    next_and_start
    wait_until 30 grep -qs "GET /$url_path.minisig " "$work/requests" || fail "the signature was not asked for"
    wait_until 30 grep -qs "which is not among the keys this build trusts" "$work/wizard.log" ||
        fail "the signature was not refused: $(cat "$work/wizard.log")"
    sleep 1
    shoot windows-failure-notice.png
    cmp -s "$folder/Brelvo.exe" "$old_brelvo" || fail "the old Brelvo.exe was changed"
    run_brelvo 1.0
    brelvo_window_appears 1.0
    wizard_ended_with_0
    ;;
folder-name | no-rights)
    # Refused before any traffic: what the log says, and the notice's picture.
    if [[ $scenario == folder-name ]]; then
        refusal="lost characters" notice=windows-folder-name-notice.png
    else
        refusal="cannot create a file in the folder" notice=windows-not-elevated-notice.png
    fi
    start_server
    start_wizard
    next_and_start
    wait_until 30 grep -qs "$refusal" "$work/wizard.log" ||
        fail "the folder was not refused: $(cat "$work/wizard.log")"
    sleep 1
    shoot "$notice"
    [[ ! -s $work/requests ]] || fail "the update was fetched: $(cat "$work/requests")"
    cmp -s "$folder/Brelvo.exe" "$old_brelvo" || fail "the old Brelvo.exe was changed"
    run_brelvo 1.0
    brelvo_window_appears 1.0
    wizard_ended_with_0
    ;;
elevation)
    start_server
    start_wizard
    # The window is the second instance's, started with the marker.
    elevated_pid=$(xdotool getwindowpid "$window") || fail "the wizard's window has no process id"
    remember_process "$elevated_pid"
    tr '\0' ' ' <"/proc/$elevated_pid/cmdline" | grep -q -- ' --brelvo-upgrade-elevated' ||
        fail "the window is not the elevated instance's: $(tr '\0' ' ' <"/proc/$elevated_pid/cmdline")"
    # The first instance, which waits, is held still meanwhile: whatever
    # starts Brelvo before it goes on is the elevated one.
    first_pid=$(running "$(windows_name "$folder")\\brelvo-upgrade.exe") ||
        fail "the first instance is not waiting: $(ps -eo pid,args | grep -i brelvo)"
    remember_process "$first_pid"
    next_and_start
    sleep 0.5
    kill -STOP "$first_pid"
    # Run (运行), or 下载/更新中 if the refusal is still to come.
    click_until 60 "$window" 246 293 bash -c "! kill -0 $elevated_pid 2>/dev/null" ||
        fail "the elevated instance did not end"
    ! running "$(windows_name "$folder")\\Brelvo.exe" >/dev/null || fail "the elevated instance started Brelvo"
    kill -CONT "$first_pid"
    brelvo_window_appears 1.0
    wizard_ended_with_0
    cmp -s "$folder/Brelvo.exe" "$old_brelvo" || fail "the old Brelvo.exe was changed"
    ;;
second-wizard)
    start_server
    start_wizard
    elevated_pid=$(xdotool getwindowpid "$window") || fail "the wizard's window has no process id"
    remember_process "$elevated_pid"
    ( cd "$folder" && "$wine_run" "$prefix" "$work/limited-start.exe" brelvo-upgrade.exe 2>"$work/second.log"
      echo $? >"$work/second.exit" ) &
    remember_process $!
    wait_until 60 test -s "$work/second.exit" || fail "the second wizard did not end: $(cat "$work/second.log")"
    [[ $(cat "$work/second.exit") == 0 ]] || fail "the second wizard ended with $(cat "$work/second.exit")"
    grep -q "another wizard already asks for the rights" "$work/second.log" ||
        fail "the second wizard did not say why it ends: $(cat "$work/second.log")"
    windows=$(xdotool search --onlyvisible --name "$title" | wc -l)
    [[ $windows == 1 ]] || fail "$windows wizard windows show"
    next_and_start
    click_until 60 "$window" 246 293 bash -c "! kill -0 $elevated_pid 2>/dev/null" ||
        fail "the elevated instance did not end"
    brelvo_window_appears 1.0
    wizard_ended_with_0
    ;;
killed)
    start_server --hold-after $(($(stat -c %s "$new_brelvo") / 2))
    start_wizard
    next_and_start
    wait_until 60 grep -qs "^held /$url_path" "$work/requests" || fail "the download did not get half way"
    # A tick later the percentage shows on the bar, and what was fetched is
    # on disk, for the next run.
    wait_until 30 test -s "$folder/.Brelvo.exe.kept.brelvo-part" || fail "nothing of the download is on disk"
    sleep 1.5
    shoot windows-download-half-way.png
    # The wizard's own process, which owns its window: the wine command
    # that started it may be another.
    windows_process=$(xdotool getwindowpid "$window") || fail "the wizard's window has no process id"
    kill -KILL "$windows_process"
    wait_until 30 bash -c "! kill -0 $windows_process 2>/dev/null" || fail "the wizard outlived SIGKILL"
    wait_until 30 test -s "$work/wizard.exit" || fail "the wizard's wine command outlived it"
    cmp -s "$folder/Brelvo.exe" "$old_brelvo" || fail "the old Brelvo.exe did not survive"
    (($(leftovers) == 1)) || fail "the killed run left no staging file behind"

    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    start_server
    start_wizard
    next_and_start
    wait_until 60 cmp -s "$folder/Brelvo.exe" "$new_brelvo" ||
        fail "the next run did not install the update: $(cat "$work/wizard.log")"
    (($(leftovers) == 0)) || fail "the dead run's staging file is still there"
    wait_until 10 test ! -e "$folder/.Brelvo.exe.resume" || fail "the record of the part fetched before is still there"
    asked=$(grep "^GET /$url_path 20" "$work/requests" | tail -n 1)
    [[ $asked =~ Range=bytes=([1-9][0-9]*)-$ ]] || fail "the next run did not ask for the rest: $asked"
    run_brelvo 2.0
    brelvo_window_appears 2.0
    wizard_ended_with_0
    ;;
*)
    fail "no such scenario"
    ;;
esac
echo "windows desktop test ($scenario): passed"
