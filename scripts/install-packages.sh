#!/usr/bin/env bash
# Installs those of the Debian packages named that are missing, as root or
# through sudo; where neither can be used, names them and the command to run
# as root, and fails. Idempotent: with nothing missing it does nothing.
#   install-packages.sh CALLER PACKAGE...
set -euo pipefail
caller=$1
shift

missing=()
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

# Another apt-get (unattended upgrades, a second build) may hold apt's locks.
apt_get=(apt-get -o DPkg::Lock::Timeout=600)
install=("${apt_get[@]}" install -y -q --no-install-recommends "${missing[@]}")
unusable=""
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif ! command -v sudo >/dev/null; then
  unusable="sudo is not installed"
elif sudo -n true 2>/dev/null; then
  sudo=(sudo)
elif [[ -t 0 ]] && sudo -v; then
  # It asked for the password on this terminal.
  sudo=(sudo)
else
  unusable="sudo cannot be used here (it asks for a password and there is no terminal, or this user may not use it)"
fi
if [[ -n $unusable ]]; then
  cat >&2 <<MESSAGE
$caller: these Debian packages are missing: ${missing[*]}
Installing them needs root, and $unusable. Run this as root (for example after su -):
    apt-get update && apt-get install -y --no-install-recommends ${missing[*]}
then run $caller again.
MESSAGE
  exit 1
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" "${apt_get[@]}" update -q
# sudo clears the environment, so the setting goes on the command line.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${install[@]}"
