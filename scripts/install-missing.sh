#!/usr/bin/env bash
# Installs, with apt-get, those of the Debian packages named that are not installed yet; does
# nothing when they all are. Usage: scripts/install-missing.sh PACKAGE...
source "$(dirname "$0")/fail-loudly.sh"

missing=()
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
