# shellcheck shell=bash
# Sourced by the demonstration run and the desktop tests: an X display of
# one's own, and the wizard's window found and clicked as a user would.

# Polls the command until it succeeds, for at most $1 seconds.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# The start time of the process $1 (clock ticks after boot); false once it
# has ended. With its id it names one process: ids come round again within a
# minute on a busy machine (32768 of them by default), so a process that has
# ended may have passed its id on to another's.
process_start() {
    local stat
    { stat=$(<"/proc/$1/stat"); } 2>/dev/null || return 1
    read -r -a stat <<<"${stat##*) }"
    echo "${stat[19]}"
}

# The process $1 as "id:start", for signal_processes; false once it has ended.
process_entry() {
    local start
    [[ $1 =~ ^[0-9]+$ ]] && start=$(process_start "$1") && echo "$1:$start"
}

# Sends the signal $1 to each process given as "id:start" that is still the
# one named, never to a later process that took its id.
signal_processes() {
    local signal=$1 entry
    shift
    for entry in "$@"; do
        [[ $entry == *:* && $(process_start "${entry%%:*}") == "${entry#*:}" ]] || continue
        kill -s "$signal" "${entry%%:*}" 2>/dev/null || true
    done
}

# The processes a script ends when it ends: remember_process adds one by its
# id (nothing once it has ended), end_remembered signals those still running.
remembered=()
remember_process() {
    local entry
    entry=$(process_entry "$1") && remembered+=("$entry")
    return 0
}
end_remembered() { signal_processes "$1" "${remembered[@]}"; }

# Claims the display $1 with the X server's lock file, in this shell's name,
# as X servers write it: an X server started on that number (also one in
# another network namespace, which sees nothing of this display's sockets)
# then refuses to start instead of taking the number and its socket file.
# A lock whose process has ended is taken over, as X servers do; the
# scripts that share this one take turns at that. False when the number is
# taken.
claim_display() {
    local lock=/tmp/.X$1-lock claim owner claims claimed=1
    claim=$(mktemp /tmp/.X"$1"-claim.XXXXXX) || return 1
    printf '%10d\n' $$ >"$claim"
    exec {claims}>>/tmp/.brelvo-display-claims
    flock "$claims"
    if ln "$claim" "$lock" 2>/dev/null; then
        claimed=0
    elif owner=$(tr -d ' ' <"$lock" 2>/dev/null) && [[ $owner =~ ^[0-9]+$ ]] &&
        ! kill -0 "$owner" 2>/dev/null && [[ ! -e /proc/$owner ]]; then
        rm -f "$lock"
        ln "$claim" "$lock" 2>/dev/null && claimed=0
    fi
    exec {claims}>&-
    rm -f "$claim"
    ((claimed == 0)) && display_lock=$lock
    return "$claimed"
}

# Gives up the display's lock, where it is still this shell's.
release_display() {
    [[ -n ${display_lock:-} ]] || return 0
    [[ $(tr -d ' ' <"$display_lock" 2>/dev/null) != "$$" ]] || rm -f "$display_lock"
    display_lock=
}

# True once Xvfb has written its number into the file $1, or has ended.
display_started() { [[ -s $1 ]] || ! kill -0 "$display_pid" 2>/dev/null; }

# Starts Xvfb on a display of its own and exports DISPLAY. The number is
# claimed first (claim_display), so that runs side by side and X servers
# started beside them with fixed numbers do not meet. -noreset keeps the
# server serving after its last client has left, even once its socket file
# is gone. Its files go into the folder $1; its process id goes into
# display_pid.
start_virtual_display() {
    local number
    for ((number = 20; number < 1000; number++)); do
        claim_display "$number" || continue
        rm -f "$1/display"
        # Ends with this shell, also one killed before its cleanup runs.
        setpriv --pdeathsig KILL -- Xvfb ":$number" -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp \
            3>"$1/display" 2>"$1/xvfb.log" &
        display_pid=$!
        # Ready once it has written its number; a server that ends first
        # found the number's socket taken by a server that took no lock.
        if wait_until 30 display_started "$1/display" && [[ -s $1/display ]]; then
            DISPLAY=":$number"
            export DISPLAY
            unset QT_QPA_PLATFORM WAYLAND_DISPLAY
            return 0
        fi
        kill "$display_pid" 2>/dev/null || true
        wait "$display_pid" 2>/dev/null || true
        release_display
    done
    echo "Xvfb did not start: $(cat "$1/xvfb.log" 2>/dev/null)" >&2
    return 1
}

# One line on what became of the display, when it no longer answers: a test
# says that once instead of failing step after step for it. False while the
# display answers.
display_gone() {
    if [[ -n ${display_pid:-} ]] && ! kill -0 "$display_pid" 2>/dev/null; then
        echo "the display $DISPLAY is gone: its Xvfb has ended"
        return 0
    fi
    timeout 20 xdpyinfo >/dev/null 2>&1 && return 1
    echo "the display $DISPLAY is gone: it does not answer"
}

# Puts this test in a process group of its own (starting it again, as the
# same process, in a new session) and leaves a guard beside it that ends the
# whole group once the test has ended without its cleanup: a timed-out test
# leaves no display, server or stand-in running, not even a Brelvo that its
# wizard started before it ended, and no display lock in its name. The guard is no child of the test's, so
# that whoever kills the test and its children leaves it to do so. The
# arguments are the script's; its cleanup calls end_guard first.
guard_process_group() {
    local stat
    stat=$(</proc/$$/stat)
    read -r _ _ stat _ <<<"${stat##*) }"
    if ((stat != $$)); then
        exec setsid -w "$BASH" "$0" "$@"
    fi
    guard_process=$(
        "$BASH" -c '
            trap "exit 0" USR1
            while kill -0 "$1" 2>/dev/null; do sleep 0.5 & wait $!; done
            for lock in /tmp/.X*-lock; do
                [[ $(tr -d " " <"$lock") != "$1" ]] || rm -f "$lock"
            done 2>/dev/null
            kill -KILL -- "-$1"' guard $$ </dev/null >/dev/null 2>&1 &
        process_entry $! || echo "$!:ended"
    )
}

# Sends the guard away: a test that ends by itself ends its own processes.
# Not by its id alone, which is another's once the guard has been killed.
end_guard() {
    [[ -z ${guard_process:-} ]] || signal_processes USR1 "$guard_process"
    guard_process=
}

# The first visible window that xdotool's search with the arguments after $1
# finds, once one shows (at most $1 seconds). A failed search is made again:
# a window that goes away while xdotool looks at it ends the search with an
# X error (BadWindow).
visible_window() {
    local deadline=$((SECONDS + $1)) found
    shift
    until found=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n 1) && [[ -n $found ]]; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
    echo "$found"
}

# The visible window of the process $1, once it shows one (at most 60 s).
# Found by its process rather than its title, which depends on the locale.
window_of() { visible_window 60 --pid "$1"; }

# The wizard's buttons, by their centres in the window's client area.
# shellcheck disable=SC2034 # used by the scripts that source this one
next_button=(249 293)  # 下一步, on the welcome page
# shellcheck disable=SC2034
start_button=(246 293) # 开始下载, then 下载/更新中 and 运行, in the download page's button place

# Clicks in the window $1 at $2 $3.
click_at() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# Clicks in the window $2 at $3 $4 until the command after them succeeds, for
# at most $1 seconds. A click that comes before the wizard has taken in the
# end of the download meets the busy button, which ignores it; the window is
# gone once a click has been taken.
click_until() {
    local deadline=$((SECONDS + $1)) window=$2 x=$3 y=$4
    shift 4
    until click_at "$window" "$x" "$y" 2>/dev/null || true; wait_until 3 "$@"; do
        ((SECONDS < deadline)) || return 1
    done
}
