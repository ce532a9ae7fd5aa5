#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the wizard need.
# Idempotent: packages already present are skipped, so a second run takes a moment.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config libgtest-dev
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins libqt6svg6
  libcurl4-openssl-dev ca-certificates libsodium-dev libssl-dev
  # every text of the window renders with it
  fonts-wqy-microhei
  # tests and the demonstration run; bench/run.sh installs what the benchmark adds
  xvfb xdotool x11-utils minisign python3 python3-pyftpdlib curl openssl
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
else
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
