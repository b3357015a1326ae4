#!/usr/bin/env bash
# Sets up, builds and starts Velmora.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build"
exec "$root/build/velmora"
