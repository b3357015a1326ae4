#!/usr/bin/env bash
# Sets up, builds and runs every test: logic, widgets (offscreen) and end to end (Xvfb).
source "$(dirname "$0")/fail-loudly.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build"
cd "$root/build"
# The end-to-end tests spend most of their time waiting for windows, so four at a time keep
# two cores busy without starving any of them.
ctest --output-on-failure -j4
