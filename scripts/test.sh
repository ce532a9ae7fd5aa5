#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test.
# An argument names another preset: asan, or tsan (the transfer tests).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/install-deps.sh
cmake --workflow --preset "$preset"
