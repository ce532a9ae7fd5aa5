#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix: wine-run.sh PREFIX PROGRAM [ARGUMENT...]
# Wine's exit code is the program's.
set -eu
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all
# No .NET or Gecko installers on the first start of a prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
