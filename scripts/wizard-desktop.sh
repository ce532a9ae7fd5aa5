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

# Starts Xvfb on a display that it numbers itself, so that runs side by side
# do not meet, and exports DISPLAY. Its files go into the folder $1; its
# process id goes into display_pid.
start_virtual_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1/display" 2>"$1/xvfb.log" &
    display_pid=$!
    if ! wait_until 30 test -s "$1/display"; then
        echo "Xvfb did not start: $(cat "$1/xvfb.log")" >&2
        kill "$display_pid" 2>/dev/null
        return 1
    fi
    DISPLAY=":$(head -n 1 "$1/display")"
    export DISPLAY
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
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
