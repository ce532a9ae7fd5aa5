#!/usr/bin/env bash
# The Wine session's desktop stays open once the last program on it has
# ended: Wine would otherwise close it a second later and end its explorer,
# and a program started next would make its window while a new explorer is
# not ready yet, which fails under load.
#
#   desktop-open-test.sh WINE_RUN PREFIX DESKTOP_PROBE
set -euo pipefail
wine_run=$1 prefix=$2 probe=$3
# shellcheck source=scripts/wizard-desktop.sh
source "$(dirname "$0")/../../scripts/wizard-desktop.sh"
prefix=$(realpath "$prefix")

# The explorer of this prefix's desktop, as "id:start"; nothing when none runs.
desktop_explorer() {
    local id given
    for id in $(pgrep -f 'explorer\.exe /desktop'); do
        given=$({ tr '\0' '\n' <"/proc/$id/environ"; } 2>/dev/null | sed -n 's/^WINEPREFIX=//p') || continue
        [[ -n $given && $(realpath -m "$given") == "$prefix" ]] && process_entry "$id" && return 0
    done
    return 0
}
gone() { [[ $(process_start "${1%%:*}") != "${1#*:}" ]]; }

# A program on the desktop, which asks it for a window and ends (2: no wizard).
status=0
bash "$wine_run" "$prefix" "$probe" answers || status=$?
[[ $status == 2 ]] || { echo "the probe ended with $status, not 2" >&2; exit 1; }
explorer=$(desktop_explorer)
[[ -n $explorer ]] || { echo "no explorer runs the desktop once its last program has ended" >&2; exit 1; }
# Wine gives a desktop without programs one second; five are watched.
if wait_until 5 gone "$explorer"; then
    echo "the desktop closed once its last program had ended: its explorer is gone" >&2
    exit 1
fi
echo "desktop: still open"
