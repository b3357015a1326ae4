#!/usr/bin/env bash
# The journal window's list of a journal server of 100,000 sealed results: its first reading
# against reading it again, unchanged and after a change, on a PostgreSQL cluster of its own
# (started in a temporary folder, removed after).
#
#   bench/server_reread.sh [build-dir] [rounds]      (defaults: build-bench, 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
rounds=${2:-5}

"$root/scripts/setup.sh"
cmake -S "$root/bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_server_reread
echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_server_reread" 100000 "$rounds"
