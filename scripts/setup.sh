#!/usr/bin/env bash
# Installs the Debian packages Velmora needs to build, run and test.
# Does nothing when they are all there already.
set -euo pipefail

packages=(
    g++ cmake ninja-build
    qt6-base-dev qt6-base-private-dev qt6-translations-l10n libgl-dev
    fonts-liberation2
    xvfb xauth openbox xdotool x11-utils x11-xkb-utils imagemagick
    dbus-daemon dbus-bin at-spi2-core python3-pyatspi
    libxcb1-dev libxcb-damage0-dev
    libqt6sql6-sqlite sqlite3 libsqlite3-dev
    python3 libreoffice-calc-nogui dbus at-spi2-core python3-pyatspi
    poppler-utils librsvg2-bin
    libqt6sql6-psql libpq-dev postgresql openssl
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
