#!/usr/bin/env bash
# Sets up, builds and runs every test: logic, widgets (offscreen) and end to end (Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build"
cd "$root/build"
ctest --output-on-failure -j2
