#!/usr/bin/env bash
# Builds brelvo-upgrade.exe and its Windows tests (installing and cross-building
# what is missing), then runs the tests under Wine on a display of their own:
# Xvfb with openbox, and one Wine session for the whole run.
#
#   windows-test.sh [--x86] [--build-only] [CTEST_ARGUMENT...]
#
# --x86: the 32-bit build (preset windows-x86), in a 32-bit Wine prefix.
# --build-only: builds, and runs nothing (.ci/run builds ahead this way).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
preset=windows processor=x86_64 build_only=0
while [[ ${1-} == --x86 || ${1-} == --build-only ]]; do
  if [[ $1 == --x86 ]]; then
    preset=windows-x86 processor=i686
    # The prefix, made on the first run, is a 32-bit Windows.
    export WINEARCH=win32
  else
    build_only=1
  fi
  shift
done
# Wine writes Unix file names and window titles in the locale's character set:
# without a UTF-8 one, Chinese names and titles are lost whatever the caller's
# environment (C.UTF-8 is built into glibc).
export LC_ALL=C.UTF-8

bash scripts/windows-deps.sh --tests $processor
# One step at a time in a build folder: a run that finds another one
# building waits, and then finds nothing left to build.
mkdir -p build
locked() {
  flock "build/$preset.lock" "$@"
}
jobs=${BRELVO_BUILD_JOBS:-$(nproc)}
locked cmake --preset $preset
if ((build_only)); then
  locked cmake --build --preset $preset -j"$jobs"
  exit 0
fi

export WINEPREFIX=$(cmake -L -N build/$preset 2>/dev/null | sed -n 's/^BRELVO_WINE_PREFIX:PATH=//p')
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# shellcheck source=scripts/wizard-desktop.sh
source scripts/wizard-desktop.sh
display_files=$(mktemp -d)
finish() {
  wineserver -k 2>/dev/null || true
  end_remembered TERM
  wait 2>/dev/null || true
  release_display
  rm -rf "$display_files"
}
trap finish EXIT

# A display of its own (scripts/wizard-desktop.sh), and its window manager;
# both end with this script however it ends.
start_virtual_display "$display_files" || exit 1
remember_process "$display_pid"
setpriv --pdeathsig KILL -- openbox >/dev/null 2>&1 &
remember_process $!

# A session left from an earlier run, started on a display that is gone,
# would break every window: it is ended first. The session of the tests
# (and of their discovery, which ctest runs first) is started before ctest,
# with its output sent away: Wine's background processes would otherwise
# hold ctest's pipes open after every test. It boots while the build runs,
# which needs no Wine.
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1
wine wineboot >/dev/null 2>&1 &
boot=$!
locked cmake --build --preset $preset -j"$jobs"
if ! wait $boot; then
  # A 64-bit prefix made before wine32 was installed cannot start under
  # wine32's loader; the prefix holds nothing but what this script puts in.
  echo "The Wine prefix $WINEPREFIX does not start: making it anew"
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineserver -p >/dev/null 2>&1
  wine wineboot >/dev/null 2>&1
fi
# Chinese texts in 宋体 and in the default GUI font.
iconv -f UTF-8 -t UTF-16 tests/windows/chinese-fonts.reg >"$WINEPREFIX/chinese-fonts.reg"
wine regedit /S "$(winepath -w "$WINEPREFIX/chinese-fonts.reg")" >/dev/null 2>&1

# Wine closes the desktop, and ends its explorer, a second after the last
# program on it has ended; a program started next starts a new explorer, and
# a window it makes before that one is ready fails without a reason ("no
# driver could be loaded"), which a loaded machine makes likely. A program
# that stays on the desktop until the session ends keeps it open; the tests
# start once it has made a window.
holder_said=$display_files/desktop-holder
bash cmake/wine-run.sh "$WINEPREFIX" "build/$preset/tests/windows/desktop-holder.exe" >"$holder_said" 2>&1 &
holder=$!
remember_process $holder
holder_answered() { grep -q "^ready" "$holder_said" || ! kill -0 $holder 2>/dev/null; }
if ! wait_until 120 holder_answered || ! grep -q "^ready" "$holder_said"; then
  echo "The Wine desktop does not take windows: $(cat "$holder_said")" >&2
  exit 1
fi

ctest --preset $preset "$@"
echo "Screenshots and the table of controls: $root/build/$preset/artifacts"
