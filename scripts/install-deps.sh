#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the wizard need.
# Idempotent: packages already present are skipped, so a second run takes a moment.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config libgtest-dev
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins libqt6svg6
  libcurl4-openssl-dev ca-certificates libsodium-dev libssl-dev libzstd-dev
  # every text of the window renders with the first; the second is its Song
  # face, whose Latin letters the third draws ("l" and "1" apart)
  fonts-wqy-microhei fonts-arphic-uming fonts-dejavu-core
  # tests and the demonstration run: a virtual display, clicks, window
  # properties, signatures, the test servers and certificates;
  # bench/run.sh installs what the benchmark adds
  xvfb xauth xdotool x11-utils minisign python3 python3-pyftpdlib openssl
  # the patches and compressed files of the update tests
  zstd
  # the lookup test's network namespace with loopback only
  iproute2
  # the screen reader's view of the window: a session bus, the
  # accessibility bus and its registry, and their Python client
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi python3-gi
)

bash "$(dirname "$0")/install-packages.sh" install-deps.sh "${packages[@]}"
