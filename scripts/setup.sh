#!/usr/bin/env bash
# Installs the Debian packages Velmora needs to build, run and test.
# Does nothing when they are all there already.
source "$(dirname "$0")/fail-loudly.sh"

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
    libsodium-dev libzxcvbn-dev libargon2-dev pkg-config
    r-base-core r-cran-psych
)

"$(dirname "$0")/install-missing.sh" "${packages[@]}"
