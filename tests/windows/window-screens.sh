#!/usr/bin/env bash
# Shows brelvo-upgrade.exe under Wine at a given DPI, photographs its welcome
# page, clicks Next, photographs the download page and closes the window from
# its frame, checking the window's size on the screen and the exit code.
# Usage: window-screens.sh WINE_RUN WINE_PREFIX EXE ARTIFACTS DPI
set -euo pipefail
wine_run=$1 prefix=$2 exe=$3 artifacts=$4 dpi=$5
title='Brelvo在线升级程序V1.3'
export WINEPREFIX=$prefix
fonts='HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'

set_dpi() { "$wine_run" "$prefix" reg add "$fonts" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
folder=$(mktemp -d)
finish() {
  if [[ -n ${wizard:-} ]]; then kill "$wizard" 2>/dev/null || true; fi
  set_dpi 96
  rm -rf "$folder"
}
trap finish EXIT
set_dpi "$dpi"

cp "$exe" "$folder/brelvo-upgrade.exe"
cd "$folder"
"$wine_run" "$prefix" brelvo-upgrade.exe &
wizard=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "$title" | head -n 1)
sleep 1

# The client area, scaled by the DPI, is the X window under openbox's frame.
eval "$(xdotool getwindowgeometry --shell "$window")"
expected_width=$((488 * dpi / 96)) expected_height=$((326 * dpi / 96))
if ((WIDTH != expected_width || HEIGHT != expected_height)); then
  echo "the client area is ${WIDTH}x$HEIGHT, not ${expected_width}x$expected_height" >&2
  exit 1
fi

# With openbox's frame: the title bar above, the border around.
shoot() {
  import -window root -crop "$((WIDTH + 20))x$((HEIGHT + 60))+$((X - 10))+$((Y - 45))" +repage "$artifacts/$1"
}
shoot "windows-page-0-$dpi-dpi.png"
# Next, in the middle of 下一步 (its place on the page holder, which starts 15 pixels left of the client area).
xdotool mousemove --window "$window" $(((219 - 15 + 45) * dpi / 96)) $(((278 + 15) * dpi / 96)) click 1
# The download page, once the screen shows it: a loaded machine may take a while.
turned() {
  shoot "windows-page-1-$dpi-dpi.png"
  [[ $(compare -metric AE "$artifacts/windows-page-0-$dpi-dpi.png" "$artifacts/windows-page-1-$dpi-dpi.png" null: 2>&1) != 0 ]]
}
for _ in $(seq 100); do turned && break; sleep 0.3; done
if ! turned; then
  echo "Next did not turn the page" >&2
  exit 1
fi
# Drawn whole: the same picture twice in a row.
cp "$artifacts/windows-page-1-$dpi-dpi.png" "$folder/previous.png"
for _ in $(seq 100); do
  sleep 0.2
  shoot "windows-page-1-$dpi-dpi.png"
  [[ $(compare -metric AE "$folder/previous.png" "$artifacts/windows-page-1-$dpi-dpi.png" null: 2>&1) == 0 ]] && break
  cp "$artifacts/windows-page-1-$dpi-dpi.png" "$folder/previous.png"
done

# Closed from the frame, the wizard ends with exit code 0.
xdotool windowactivate --sync "$window" key alt+F4
for _ in $(seq 100); do kill -0 "$wizard" 2>/dev/null || break; sleep 0.1; done
code=0
wait "$wizard" || code=$?
wizard=
if ((code != 0)); then
  echo "the wizard ended with exit code $code" >&2
  exit 1
fi
echo "screenshots: $artifacts/windows-page-{0,1}-$dpi-dpi.png"
