#!/usr/bin/env bash
# Installs what is missing, builds the wizard and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
exec build/default/app/brelvo-upgrade
