#!/usr/bin/env bash
# The journal window's search on a journal of 1,000,000 results: parts of one, two and three
# letters, a common part and one that no name holds, each against the reference measured in the
# same run, a surname that finds ten results ("ёлкин"), to the first rows drawn and to the whole
# list in.
#
#   bench/journal_search.sh [build-dir] [rounds]      (defaults: build-bench, 9)
#
# Sets up the machine, builds Release, makes the journal once as bench/journal_window.sh does
# (bench_make_journal and bench_window_names; the two share it) and runs bench_journal_search on
# an X server of its own: one process, every search once per round, in turn.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
rounds=${2:-9}
reference="ёлкин"
# One and two letters ("Ли" is a surname), a syllable that half the names hold, a letter that
# none does, and a longer part.
searches=("ёл" "ли" "ова" "а" "ъ" "ёлкина")

"$root/scripts/setup.sh"
cmake -S "$root/bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_journal_search bench_make_journal bench_window_names

journal=$build/window-journals/1000000/journal.sqlite
if [ ! -s "$journal" ]; then
    echo "Making a journal of 1,000,000 results..."
    partial=$build/window-journals/1000000.partial
    rm -rf "$partial"
    mkdir -p "$partial"
    "$build/bench/bench_make_journal" "$partial/journal.sqlite" 999990
    "$build/bench/bench_window_names" "$partial/journal.sqlite"
    rm -rf "$(dirname "$journal")"
    mv "$partial" "$(dirname "$journal")"
fi

# shellcheck source=bench/display.sh
source "$root/bench/display.sh"
start_display 170

results=$work/results
echo "Measuring $rounds rounds on $DISPLAY..."
"$build/bench/bench_journal_search" "$journal" "$rounds" "$reference" "${searches[@]}" >"$results"

median() {
    grep -F "search=$1 " "$results" | tr ' ' '\n' | sed -n "s/^$2=//p" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) exit; if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t) ? "met" : "MISSED" }'; }

reference_first=$(median "$reference" first_ms)
[ "$(median "$reference" rows)" = 10 ] || { echo "the reference found $(median "$reference" rows) results, not 10" >&2; exit 1; }

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
echo
echo "Machine: $(nproc) CPUs, $cpu, $memory; SQLite $(sqlite3 --version | cut -d' ' -f1); Xvfb + openbox"
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Medians of $rounds rounds, 1,000,000 results; the reference: \"$reference\""
# The search last on its line: printf pads by bytes, and Cyrillic letters take two.
printf '  %9s %14s %9s %14s  %-26s %s\n' "found" "first rows" "ratio" "whole list" \
    "target: first rows <= 100 ms" "search"
for search in "$reference" "${searches[@]}"; do
    first=$(median "$search" first_ms)
    printf '  %9s %11.1f ms %8sx %11.1f ms  %-28s "%s"\n' "$(median "$search" rows)" "$first" \
        "$(ratio "$first" "$reference_first")" "$(median "$search" complete_ms)" \
        "$(verdict "$first" 100)" "$search"
done
cp "$results" "$build/bench/journal-search-last-run.txt"
echo "Each run's figures: $build/bench/journal-search-last-run.txt"
