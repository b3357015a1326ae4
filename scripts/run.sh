#!/usr/bin/env bash
# Sets up, builds and starts Velmora.
source "$(dirname "$0")/fail-loudly.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build"
exec "$root/build/velmora"
