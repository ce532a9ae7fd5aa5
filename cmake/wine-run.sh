#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix: wine-run.sh PREFIX PROGRAM [ARGUMENT...]
# Wine's exit code is the program's.
set -eu
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all
# No .NET or Gecko installers on the first start of a prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
# On a loaded machine Wine's loader now and then fails to create the
# program's process at all: it says "ShellExecuteEx failed: Internal error."
# on standard output, and none of the program ran, so it is started again,
# twice at most. Both outputs pass on unchanged, and are kept to look for it.
said=$(mktemp)
trap 'rm -f "$said"' EXIT
for attempt in 1 2 3; do
    status=0
    : >"$said"
    exec 3> >(tee -a "$said" >&2)
    errors=$!
    exec 4> >(tee -a "$said")
    output=$!
    wine "$@" 2>&3 >&4 || status=$?
    exec 3>&- 4>&-
    wait "$errors" "$output"
    if ((status == 0 || attempt == 3)) || ! grep -q '^ShellExecuteEx failed: Internal error' "$said"; then
        exit $status
    fi
    echo "wine-run.sh: Wine could not start $1; starting it again" >&2
done
