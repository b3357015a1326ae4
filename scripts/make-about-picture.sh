#!/usr/bin/env bash
# Makes resources/about.jpg, the About window's picture, from resources/about.svg: drawn at
# 296×660 (twice the 148×330 it is shown at, for 200 % displays), its words set in Liberation
# Sans, and saved as a JPEG, the format the window and the Windows package's plugin expect.
# Usage: scripts/make-about-picture.sh
source "$(dirname "$0")/fail-loudly.sh"
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-missing.sh" librsvg2-bin imagemagick fonts-liberation2

tmp=$(mktemp -d "${TMPDIR:-/tmp}/velmora-about.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
rsvg-convert --width 296 --height 660 "$root/resources/about.svg" --output "$tmp/about.png"
# -strip: no dates or profiles in the file, so that the same drawing gives the same bytes.
convert "$tmp/about.png" -background white -flatten -strip -quality 90 "$tmp/about.jpg"
mv "$tmp/about.jpg" "$root/resources/about.jpg"
echo "made resources/about.jpg"
