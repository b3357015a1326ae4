#!/usr/bin/env bash
# Configures and builds Velmora into build/ (or the folder given).
source "$(dirname "$0")/fail-loudly.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"
