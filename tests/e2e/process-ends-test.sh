#!/usr/bin/env bash
# The test scripts end the processes they started or found by id and start
# time, so that a process that has ended, whose id another has taken since,
# is never signalled.
set -euo pipefail
# shellcheck source=scripts/wizard-desktop.sh
source "$(dirname "$0")/../../scripts/wizard-desktop.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "process ends: $*" >&2; failures=$((failures + 1)); }

# A process that notes each signal it gets, and ends at TERM.
target() {
    bash -c 'for signal in USR1 USR2 HUP; do trap "echo $signal >>$1" "$signal"; done
             trap "echo TERM >>$1; exit 0" TERM
             echo ready >>$1
             while :; do sleep 0.1; done' target "$1" &
    wait_until 30 grep -qs ready "$1"
}

# Each row signals what the row names with its own signal; only the process
# itself, named by its own entry, is signalled.
target "$work/signals"
living=$!
entry=$(process_entry "$living") || fail "a running process has no entry"
[[ $entry == "$living:"* ]] || fail "the entry $entry does not start with its id $living"
while read -r _ given signal; do
    case $given in
    # The same id with another start: a later process given the id of one that ended.
    other-start) signal_processes "$signal" "$living:1" ;;
    bare-id) signal_processes "$signal" "" "$living" ;;
    ended)
        sleep 0 &
        gone=$!
        gone_entry=$(process_entry "$gone") || gone_entry="$gone:1"
        wait "$gone"
        signal_processes "$signal" "$gone_entry" ;;
    own-entry) signal_processes "$signal" "$entry" ;;
    esac
done <<'TABLE'
another-process-with-its-id other-start USR1
a-bare-id-or-nothing        bare-id     USR2
a-process-that-ended        ended       HUP
the-process-itself          own-entry   TERM
TABLE
wait "$living" || fail "the target ended with $?"
[[ $(grep -v ready "$work/signals" | tr '\n' ' ') == "TERM " ]] ||
    fail "signals that reached the process: $(grep -v ready "$work/signals" | tr '\n' ' ')"

# remember_process keeps only what still runs; end_remembered signals that.
remembered=()
target "$work/remembered"
kept=$!
remember_process "$kept"
sleep 0 &
short=$!
wait "$short"
remember_process "$short"
[[ ${#remembered[@]} == 1 && ${remembered[0]} == "$kept:"* ]] || fail "remembered: ${remembered[*]}"
end_remembered TERM
wait "$kept" || fail "the remembered process ended with $?"
[[ $(grep -v ready "$work/remembered") == TERM ]] || fail "end_remembered did not end the remembered process"

((failures == 0)) || exit 1
echo "process ends: passed"
