#!/usr/bin/env bash
# Sending a backlog of results to the journal server, against psql inserting the same rows in one
# transaction, on a PostgreSQL cluster of its own (started in a temporary folder, removed after).
#
#   bench/send_backlog.sh [build-dir] [rounds]      (defaults: build-bench, 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
rounds=${2:-5}

"$root/scripts/setup.sh"
cmake -S "$root/bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_send_backlog
echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
"$build/bench/bench_send_backlog" 10000 "$rounds"
