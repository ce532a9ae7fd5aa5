#!/usr/bin/env bash
# The built wizard as a user meets it: on a virtual X display of its own,
# driven by real clicks at its buttons' places, fetching from a server on
# 127.0.0.1, next to an old Brelvo in a folder of its own.
#
#   desktop-test.sh SCENARIO WIZARD OLD_BRELVO NEW_BRELVO SECRET_KEY PORT SERVER
#
# success:      Next, Start, then Run once the new Brelvo is in place: the
#               wizard ends with 0 and the new Brelvo's window appears.
# double-click: as success, but Start is double-clicked; the second click
#               lands on the busy button and must not end the wizard.
# sigterm:      Next, Start, and SIGTERM while the download is half way: the
#               wizard ends at once with 0, the old Brelvo whole, beside it
#               only the half fetched and its record, for the next run.
# killed:       Next, Start, and SIGKILL while the download is half way: the
#               old Brelvo is still there, whole; a second run, whose update
#               has no signature, removes the staging file the first one left.
# resume2:      the file comes over about 10 s; SIGKILL once about 40 % of it
#               is on disk; a second run asks for the rest with a Range,
#               installs the new Brelvo, which Run starts, and leaves nothing
#               of the download behind.
# title:        started in locales that are not UTF-8, the wizard's window
#               still carries its Chinese title in WM_NAME, which pagers and
#               xdotool read.
# folder-name:  the user's folder is named in Latin-1, not in UTF-8, and its
#               Brelvo notes the folder it was started in: Start is refused
#               for the folder's name before anything is fetched, and Run
#               starts the old Brelvo in that folder, not the one in the
#               wizard's working folder.
# swap:         the file comes over about 10 s; once its staging file holds
#               1 MB, another writer in the folder removes it and puts a
#               script under its name: the download fails, the old Brelvo
#               stays whole and alone, and Run starts it, never the script.
# enter2:       Next clicked, then Start pressed with Return, and Return
#               again 0.8 s later, while the file comes over about 10 s: the
#               second key does not drop the download, the new Brelvo is put
#               in place and Run starts it.
# descriptors:  as success, from a server that keeps its connections open,
#               and the new Brelvo notes its open descriptors: 0, 1 and 2
#               only, nothing of the wizard's.
# patch:        the old Brelvo is 4 MB, the new one differs in a few KB, and
#               a zstd patch from the old one lies beside the release: as
#               success, but the new Brelvo comes from the patch, and the
#               file itself is never asked for.
# zst:          as patch, with the release compressed beside it instead.
# current:      as success; then a second run in the same folder is offered
#               the release it has: it asks for the signature alone, and Run
#               starts the installed Brelvo 2.0.
#
# The wizard starts without any locale variables (as from cron, env -i or a
# container) unless a case gives it some; the tools here read its UTF-8 title
# in a UTF-8 locale, whatever the caller's.
set -euo pipefail
# shellcheck source=scripts/wizard-desktop.sh
source "$(dirname "$0")/../../scripts/wizard-desktop.sh"
guard_process_group "$@"
scenario=$1 wizard=$2 old_brelvo=$3 new_brelvo=$4 secret_key=$5 port=$6 server=$7
url_path=files/Update/Tandrel/Brelvo.exe
title='Brelvo在线升级程序V1.3'
export LC_ALL=C.UTF-8
no_locale=(env -u LANG -u LANGUAGE)
for variable in $(compgen -e); do
    [[ $variable == LC_* ]] && no_locale+=(-u "$variable")
done

fail() {
    local gone
    if gone=$(display_gone); then
        echo "desktop test ($scenario): $gone" >&2
    else
        echo "desktop test ($scenario): $*" >&2
    fi
    exit 1
}

work=$(mktemp -d)
cleanup() {
    end_guard
    end_remembered TERM
    wait 2>/dev/null || true
    release_display
    rm -rf "$work"
}
trap cleanup EXIT

start_virtual_display "$work" || fail "no display of its own"
remember_process "$display_pid"

# The user's folder: the wizard beside the old Brelvo.
folder="$work/brelvo"
if [[ $scenario == folder-name ]]; then
    folder="$work/caf"$'\xe9'
    old_brelvo=$work/stand-in
    # shellcheck disable=SC2016 # expanded when the stand-in runs
    printf '#!/bin/sh\nhere=$(dirname "$0")\npwd -P >"$here/brelvo-ran.part"\nmv "$here/brelvo-ran.part" "$here/brelvo-ran"\n' \
        >"$old_brelvo"
    chmod 755 "$old_brelvo"
    # The wizard's working folder holds a Brelvo that must never be started.
    mkdir "$work/decoy"
    cp "$old_brelvo" "$work/decoy/Brelvo.exe"
    cd "$work/decoy"
fi
mkdir -p "$folder" "$work/served/$(dirname "$url_path")"
cp "$wizard" "$folder/brelvo-upgrade"
cp "$old_brelvo" "$folder/Brelvo.exe"

# Starts the wizard, with the locale variables given as arguments and its exit
# status noted in wizard.exit.N by a shell that waits for it, and waits for its
# window. Sets wizard_pid and window.
run=0
start_wizard() {
    run=$((run + 1))
    {
        "${no_locale[@]}" "$@" "$folder/brelvo-upgrade" 2>>"$work/wizard.log" &
        echo $! >"$work/wizard.pid.$run"
        status=0
        wait $! || status=$?
        echo "$status" >"$work/wizard.exit.$run"
    } &
    remember_process $!
    wait_until 30 test -s "$work/wizard.pid.$run" || fail "the wizard did not start"
    wizard_pid=$(cat "$work/wizard.pid.$run")
    wizard_process=$(process_entry "$wizard_pid") && remembered+=("$wizard_process")
    window=$(window_of "$wizard_pid") ||
        fail "the wizard's window did not appear: $(cat "$work/wizard.log")"
}

# Waits up to $1 seconds for the wizard to end, and expects exit code 0.
expect_ended_with_zero() {
    wait_until "$1" test -s "$work/wizard.exit.$run" || fail "the wizard did not end within $1 s: $2"
    [[ $(cat "$work/wizard.exit.$run") == 0 ]] ||
        fail "the wizard ended with $(cat "$work/wizard.exit.$run"): $(cat "$work/wizard.log")"
}

# WM_NAME as xprop decodes it, whatever type the wizard gave it.
wm_name() {
    xprop -id "$1" WM_NAME | sed -n 's/^WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p'
}

if [[ $scenario == title ]]; then
    # Each row: the locale variables the wizard starts with.
    locales=(
        ''                      # none at all
        'LANG=xx_XX.UTF-8'      # a locale that is not generated
        'LC_ALL=C'              # the C locale, ASCII
        'LC_CTYPE=POSIX LANG=C' # ASCII by another name
    )
    for locale in "${locales[@]}"; do
        # shellcheck disable=SC2086 # the row is a list of assignments
        start_wizard $locale
        name=$(wm_name "$window")
        [[ $name == "$title" ]] ||
            fail "with locale '$locale' WM_NAME is '$name', not '$title': $(xprop -id "$window" WM_NAME)"
        signal_processes TERM "$wizard_process"
        expect_ended_with_zero 5 "after SIGTERM"
    done
    echo "desktop test ($scenario): passed"
    exit 0
fi

pace=()
if [[ $scenario == swap || $scenario == enter2 ]]; then
    # A Brelvo of 3 MB sent at 300 kB/s.
    { cat "$new_brelvo"; head -c $((3000000 - $(stat -c %s "$new_brelvo"))) /dev/zero; } >"$work/served/$url_path"
    pace=(--rate 300000)
else
    if [[ $scenario == patch || $scenario == zst ]]; then
        # The same 4 MB after each program, which runs as it did.
        head -c 4000000 /dev/urandom >"$work/padding"
        cat "$old_brelvo" "$work/padding" >"$work/old-brelvo"
        cat "$new_brelvo" "$work/padding" >"$work/new-brelvo"
        chmod 755 "$work/old-brelvo" "$work/new-brelvo"
        old_brelvo=$work/old-brelvo new_brelvo=$work/new-brelvo
        cp "$old_brelvo" "$folder/Brelvo.exe"
    fi
    cp "$new_brelvo" "$work/served/$url_path"
fi
minisign -S -s "$secret_key" -m "$work/served/$url_path" >/dev/null
case $scenario in
patch)
    digits=$(b2sum "$old_brelvo" | cut -c 1-32)
    zstd -q -19 --patch-from="$old_brelvo" "$new_brelvo" -o "$work/served/$url_path.from-$digits.zst" 2>/dev/null
    ;;
zst)
    zstd -q -19 "$new_brelvo" -o "$work/served/$url_path.zst"
    ;;
esac

if [[ $scenario == killed || $scenario == sigterm ]]; then
    pace=(--hold-after $(($(stat -c %s "$new_brelvo") / 2)))
elif [[ $scenario == resume2 ]]; then
    pace=(--rate $(($(stat -c %s "$new_brelvo") / 10 + 1)))
fi
[[ $scenario != descriptors ]] || pace=(--keep-alive)
/usr/bin/python3 "$server" --root "$work/served" --port "$port" --port-file "$work/port" \
    --log "$work/requests" "${pace[@]}" 2>"$work/server.log" &
server_pid=$!
remember_process "$server_pid"
wait_until 30 test -e "$work/port" ||
    fail "the update server is not listening on 127.0.0.1:$port: $(cat "$work/server.log")"

# The names in the user's folder, on one line.
entries() { (cd "$folder" && LC_ALL=C ls -A | tr '\n' ' '); }
only_the_two_left() { [[ $(entries) == "Brelvo.exe brelvo-upgrade " ]]; }
kept_for_the_next_run() { [[ $(entries) == ".Brelvo.exe.kept.brelvo-part .Brelvo.exe.resume Brelvo.exe brelvo-upgrade " ]]; }

click() { click_at "$window" "$@"; }

start_wizard
click "${next_button[@]}"
if [[ $scenario == double-click ]]; then
    xdotool mousemove --window "$window" "${start_button[@]}" click --repeat 2 --delay 60 1
elif [[ $scenario == enter2 ]]; then
    # Keys go to the window that has the keyboard; without a window manager
    # it is given it directly.
    xdotool windowfocus --sync "$window"
    xdotool key Return
    wait_until 30 grep -q "GET /$url_path " "$work/requests" ||
        fail "Return on 开始下载 asked for no download: $(cat "$work/wizard.log")"
    sleep 0.8
    xdotool key Return
else
    click "${start_button[@]}"
fi

if [[ $scenario != folder-name ]]; then
    wait_until 30 grep -q "GET /$url_path.minisig " "$work/requests" ||
        fail "no download was asked for after Next and Start: $(cat "$work/wizard.log")"
fi

# Run (运行), once the new Brelvo is in place: Brelvo 2.0 starts and the
# wizard ends with 0.
run_new_brelvo() {
    installed_or_ended() { cmp -s "$folder/Brelvo.exe" "$work/served/$url_path" || [[ -s $work/wizard.exit.$run ]]; }
    wait_until 60 installed_or_ended || fail "the new Brelvo was not put in place: $(cat "$work/wizard.log")"
    [[ ! -e $work/wizard.exit.$run ]] || fail "the wizard ended before Run: $(cat "$work/wizard.log")"
    ! xdotool search --onlyvisible --name '^Brelvo 1\.0$' >/dev/null || fail "the old Brelvo was started"
    # A user's click, not the second half of a double click on Start.
    sleep 1
    click_until 60 "$window" "${start_button[@]}" xdotool search --onlyvisible --name '^Brelvo 2\.0$' >/dev/null ||
        fail "Run started no Brelvo 2.0: $(cat "$work/wizard.log")"
    brelvo_window=$(xdotool search --onlyvisible --name '^Brelvo 2\.0$' | head -n 1)
    brelvo_process=$(process_entry "$(xdotool getwindowpid "$brelvo_window")") && remembered+=("$brelvo_process")
    expect_ended_with_zero 60 "after Run"
}
# Fails when the file itself was asked for.
expect_no_plain_request() {
    ! grep -q "GET /$url_path " "$work/requests" ||
        fail "the file itself was fetched: $(cat "$work/requests")"
}

case $scenario in
folder-name)
    ran_or_ended() { [[ -s $folder/brelvo-ran || -s $work/wizard.exit.$run ]]; }
    # Run (运行), once the refusal has turned the busy button into it.
    click_until 60 "$window" "${start_button[@]}" ran_or_ended ||
        fail "Run did not end the wizard: $(cat "$work/wizard.log")"
    expect_ended_with_zero 60 "after Run"
    wait_until 10 test -s "$folder/brelvo-ran" || fail "Run started no Brelvo: $(cat "$work/wizard.log")"
    [[ ! -e $work/decoy/brelvo-ran ]] || fail "Run started the Brelvo of the working folder"
    (cd "$folder" && pwd -P) >"$work/own-folder"
    cmp -s "$folder/brelvo-ran" "$work/own-folder" ||
        fail "Brelvo started in $(cat -v "$folder/brelvo-ran"), not in $(cat -v "$work/own-folder")"
    grep -q "lost characters on its way here" "$work/wizard.log" ||
        fail "the download was not refused for the folder's name: $(cat "$work/wizard.log")"
    ! grep -q "GET " "$work/requests" 2>/dev/null || fail "something was fetched: $(cat "$work/requests")"
    cmp -s "$folder/Brelvo.exe" "$old_brelvo" || fail "the old Brelvo.exe did not survive"
    [[ $(entries) == "Brelvo.exe brelvo-ran brelvo-upgrade " ]] || fail "left in the folder: $(entries | cat -v)"
    ;;
success | double-click | enter2)
    wait_until 30 grep -q "GET /$url_path " "$work/requests" ||
        fail "the file itself was not asked for: $(cat "$work/wizard.log")"
    run_new_brelvo
    ;;
patch | zst)
    run_new_brelvo
    expect_no_plain_request
    [[ $(entries) == "Brelvo.exe Brelvo.exe.minisig brelvo-upgrade " ]] || fail "left in the folder: $(entries)"
    [[ $scenario == zst ]] || grep -q "GET /$url_path.from-$digits.zst 200" "$work/requests" ||
        fail "the patch was not fetched: $(cat "$work/requests")"
    ;;
current)
    run_new_brelvo
    grep -q "GET /$url_path 200" "$work/requests" || fail "the first run fetched no file: $(cat "$work/requests")"
    signal_processes TERM "$brelvo_process"
    wait_until 30 bash -c '! xdotool search --onlyvisible --name "^Brelvo 2\.0$" >/dev/null' ||
        fail "the first run's Brelvo 2.0 did not go"
    : >"$work/requests"
    start_wizard
    click "${next_button[@]}"
    click "${start_button[@]}"
    wait_until 30 grep -q "GET /$url_path.minisig " "$work/requests" ||
        fail "the second run asked for no signature: $(cat "$work/wizard.log")"
    run_new_brelvo
    [[ $(cut -d ' ' -f 1-2 "$work/requests") == "GET /$url_path.minisig" ]] ||
        fail "the second run asked for more than the signature: $(cat "$work/requests")"
    [[ $(entries) == "Brelvo.exe Brelvo.exe.minisig brelvo-upgrade " ]] || fail "left in the folder: $(entries)"
    ;;
sigterm)
    wait_until 60 grep -q "^held /$url_path" "$work/requests" || fail "the download did not get half way"
    signal_processes TERM "$wizard_process"
    expect_ended_with_zero 5 "after SIGTERM"
    cmp -s "$folder/Brelvo.exe" "$old_brelvo" || fail "the old Brelvo.exe did not survive"
    kept_for_the_next_run || fail "left in the folder: $(entries)"
    ;;
resume2)
    kept=$folder/.Brelvo.exe.kept.brelvo-part
    size=$(stat -c %s "$new_brelvo")
    at_40_percent() { [[ -f $kept ]] && (($(stat -c %s "$kept") * 10 >= size * 4)); }
    wait_until 60 at_40_percent || fail "the download did not get to 40 %: $(entries)"
    signal_processes KILL "$wizard_process"
    wait_until 30 test -s "$work/wizard.exit.$run" || fail "the wizard outlived SIGKILL"
    cmp -s "$folder/Brelvo.exe" "$old_brelvo" || fail "the old Brelvo.exe did not survive"
    kept_for_the_next_run || fail "the killed run kept no part for the next one: $(entries)"
    held=$(stat -c %s "$kept")

    start_wizard
    click "${next_button[@]}"
    click "${start_button[@]}"
    wait_until 60 cmp -s "$folder/Brelvo.exe" "$new_brelvo" ||
        fail "the second run did not put the new Brelvo in place: $(cat "$work/wizard.log")"
    asked=$(grep "^GET /$url_path 20" "$work/requests" | tail -n 1)
    [[ $asked =~ Range=bytes=([0-9]+)-$ ]] && ((BASH_REMATCH[1] > 0 && BASH_REMATCH[1] <= held)) ||
        fail "the second run did not ask for the rest: $asked"
    click_until 60 "$window" "${start_button[@]}" xdotool search --onlyvisible --name '^Brelvo 2\.0$' >/dev/null ||
        fail "Run started no Brelvo 2.0: $(cat "$work/wizard.log")"
    brelvo_window=$(xdotool search --onlyvisible --name '^Brelvo 2\.0$' | head -n 1)
    brelvo_process=$(process_entry "$(xdotool getwindowpid "$brelvo_window")") && remembered+=("$brelvo_process")
    expect_ended_with_zero 60 "after Run"
    [[ $(entries) == "Brelvo.exe Brelvo.exe.minisig brelvo-upgrade " ]] || fail "left in the folder: $(entries)"
    ;;
swap)
    staging_holds_1mb() { [[ -n $(find "$folder" -maxdepth 1 -name '*.brelvo-part' -size +999k) ]]; }
    wait_until 60 staging_holds_1mb ||
        fail "no staging file grew to 1 MB: $(cd "$folder" && ls -lA --time-style=+%T)" \
            "wizard: $(cat "$work/wizard.log") requests: $(cat "$work/requests" 2>/dev/null)" \
            "server: $(tail -n 20 "$work/server.log")"
    staging=$(find "$folder" -maxdepth 1 -name '*.brelvo-part' -size +999k | head -n 1)
    rm "$staging"
    # shellcheck disable=SC2016 # expanded when the script runs
    printf '#!/bin/sh\necho planted >>"$(dirname "$0")/ran.txt"\n' >"$staging"
    chmod 755 "$staging"
    # The download has ended once its staging name is gone.
    wait_until 60 test ! -e "$staging" || fail "the download did not end: $(cat "$work/wizard.log")"
    [[ $(head -c 9 "$folder/Brelvo.exe") != '#!/bin/sh' ]] || fail "the planted script was installed as Brelvo.exe"
    cmp -s "$folder/Brelvo.exe" "$old_brelvo" || fail "Brelvo.exe is no longer the old Brelvo"
    grep -q "was replaced" "$work/wizard.log" ||
        fail "the download did not fail for the planted file: $(cat "$work/wizard.log")"
    wait_until 10 only_the_two_left || fail "left in the folder: $(entries)"
    [[ ! -e $work/wizard.exit.$run ]] || fail "the wizard ended before Run: $(cat "$work/wizard.log")"
    sleep 1
    # Run (运行) starts the old Brelvo.
    click_until 60 "$window" "${start_button[@]}" xdotool search --onlyvisible --name '^Brelvo 1\.0$' >/dev/null ||
        fail "Run started no Brelvo 1.0: $(cat "$work/wizard.log")"
    brelvo_window=$(xdotool search --onlyvisible --name '^Brelvo 1\.0$' | head -n 1)
    brelvo_process=$(process_entry "$(xdotool getwindowpid "$brelvo_window")") && remembered+=("$brelvo_process")
    expect_ended_with_zero 60 "after Run"
    [[ ! -e $folder/ran.txt ]] || fail "the planted script ran"
    ;;
descriptors)
    wait_until 60 cmp -s "$folder/Brelvo.exe" "$new_brelvo" ||
        fail "the new Brelvo was not put in place: $(cat "$work/wizard.log")"
    sleep 1
    click_until 60 "$window" "${start_button[@]}" test -s "$folder/descriptors" ||
        fail "Run started no Brelvo: $(cat "$work/wizard.log")"
    expect_ended_with_zero 60 "after Run"
    [[ $(cat "$folder/descriptors") == "0 1 2" ]] ||
        fail "Brelvo was started with the descriptors $(cat "$folder/descriptors"), not 0 1 2 alone"
    ;;
killed)
    wait_until 60 grep -q "^held /$url_path" "$work/requests" || fail "the download did not get half way"
    # What arrived reaches the disk while the server holds the rest.
    wait_until 30 test -s "$folder/.Brelvo.exe.kept.brelvo-part" || fail "nothing of the download is on disk"
    signal_processes KILL "$wizard_process"
    wait_until 30 test -s "$work/wizard.exit.$run" || fail "the wizard outlived SIGKILL"
    cmp -s "$folder/Brelvo.exe" "$old_brelvo" || fail "the old Brelvo.exe did not survive"
    ! only_the_two_left || fail "the killed run left no staging file, so the second run proves nothing"

    # The next run meets an update without a signature, so it never makes a
    # staging file of its own.
    rm "$work/served/$url_path.minisig"
    start_wizard
    click "${next_button[@]}"
    click "${start_button[@]}"
    wait_until 30 grep -q "GET /$url_path.minisig 404" "$work/requests" ||
        fail "the second run asked for no signature: $(cat "$work/wizard.log")"
    wait_until 10 only_the_two_left || fail "the leftover is still there: $(entries)"
    cmp -s "$folder/Brelvo.exe" "$old_brelvo" || fail "the old Brelvo.exe did not survive the second run"
    signal_processes TERM "$wizard_process"
    expect_ended_with_zero 5 "after SIGTERM"
    ;;
*)
    fail "no such scenario"
    ;;
esac
echo "desktop test ($scenario): passed"
