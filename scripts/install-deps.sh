#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the wizard need.
# Idempotent: packages already present are skipped, so a second run takes a moment.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config libgtest-dev
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins libqt6svg6
  libcurl4-openssl-dev ca-certificates libsodium-dev libssl-dev
  # every text of the window renders with the first; the second is its Song face
  fonts-wqy-microhei fonts-arphic-uming
  # tests and the demonstration run: a virtual display, clicks, window
  # properties, signatures, the test servers and certificates;
  # bench/run.sh installs what the benchmark adds
  xvfb xauth xdotool x11-utils minisign python3 python3-pyftpdlib openssl
  # the lookup test's network namespace with loopback only
  iproute2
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

install=(apt-get install -y -q --no-install-recommends "${missing[@]}")
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  cat >&2 <<EOF
install-deps.sh: these Debian packages are missing: ${missing[*]}
Installing them needs root, and sudo is not installed. Run this as root (for example after su -):
    apt-get update && ${install[*]}
then run this script again.
EOF
  exit 1
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
# sudo clears the environment, so the setting goes on the command line.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${install[@]}"
