#!/usr/bin/env bash
# The journal window on a journal of 1,000,000 results, side by side in one run with the same
# window on a journal of 10, and with the last release's window on its own clear journal of the
# same million (bench/clear_reference.sh): opening to the first rows drawn, the whole list read,
# scrolling to the end, a search that finds 10 names, and peak memory.
#
#   bench/journal_window.sh [build-dir] [runs]      (defaults: build-bench, 7)
#
# Sets up the machine, builds Release, makes the journals once with bench_make_journal (they are
# kept in the build folder for later runs), the large ones with ten results named
# "Ёлкина Дарья ..." among their million, and runs everything on an X server of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
runs=${2:-7}
search="ёлкин"
# shellcheck source=bench/clear_reference.sh
source "$root/bench/clear_reference.sh"

"$root/scripts/setup.sh"
cmake -S "$root/bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_journal_window bench_make_journal bench_window_names

window=$build/bench/bench_journal_window
journals=$build/window-journals
for n in 10 1000000; do
    if [ ! -s "$journals/$n/journal.sqlite" ]; then
        echo "Making a journal of $n results..."
        rm -rf "$journals/$n.partial"
        mkdir -p "$journals/$n.partial"
        if [ "$n" -eq 10 ]; then
            "$build/bench/bench_make_journal" "$journals/$n.partial/journal.sqlite" 10
        else
            "$build/bench/bench_make_journal" "$journals/$n.partial/journal.sqlite" $((n - 10))
            "$build/bench/bench_window_names" "$journals/$n.partial/journal.sqlite"
        fi
        rm -rf "$journals/$n"
        mv "$journals/$n.partial" "$journals/$n"
    fi
done
clear_reference "$build" 1000000

# --- A display of our own -------------------------------------------------------------------
# shellcheck source=bench/display.sh
source "$root/bench/display.sh"
start_display 160

# --- The journals in turn ----------------------------------------------------------------------
results=$work/results
: >"$results"
# run <side>: one process of the window on that side's journal.
run()
{
    case $1 in
    10) "$window" "$journals/10/journal.sqlite" "$search" ;;
    1000000) "$window" "$journals/1000000/journal.sqlite" "$search" ;;
    clear) "$clear_bin/bench_journal_window" "$clear_journal" "$search" ;;
    esac
}
# Caches warm up once for each, unmeasured.
for side in 10 1000000 clear; do run "$side" >/dev/null; done

echo "Measuring $runs runs of each, in turn, on $DISPLAY..."
for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 1 ]; then order="10 1000000 clear"; else order="clear 1000000 10"; fi
    for side in $order; do
        echo "$side $(run "$side")" >>"$results"
    done
done

median() {
    grep "^$1 " "$results" | tr ' ' '\n' | sed -n "s/^$2=//p" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) exit; if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t) ? "met" : "MISSED" }'; }

found=$(median 1000000 search_rows)
[ "$found" = 10 ] || { echo "the search found $found results, not 10" >&2; exit 1; }

first() { median "$1" first_rows_ms; }
hwm_mb() { awk -v k="$(median "$1" hwm_kb)" 'BEGIN { printf "%.1f", k / 1024 }'; }
first_ratio=$(ratio "$(first 1000000)" "$(first clear)")
small_ratio=$(ratio "$(first 1000000)" "$(first 10)")

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
echo
echo "Machine: $(nproc) CPUs, $cpu, $memory; SQLite $(sqlite3 --version | cut -d' ' -f1); Xvfb + openbox"
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Medians of $runs runs each, the journals in turn; clear: the last release's window on its clear journal:"
printf '  %-44s %12s %12s %12s  %s\n' "" "1,000,000" "clear" "10" "target"
printf '  %-44s %9.1f ms %9.1f ms %9.1f ms  <= 1.3x clear: %sx (%s); %sx the 10\n' \
    "open to the first rows drawn" "$(first 1000000)" "$(first clear)" "$(first 10)" \
    "$first_ratio" "$(verdict "$first_ratio" 1.3)" "$small_ratio"
printf '  %-44s %9.1f MB %9.1f MB %9.1f MB  <= 400 MB (%s)\n' "peak memory (VmHWM, at the end of the run)" \
    "$(hwm_mb 1000000)" "$(hwm_mb clear)" "$(hwm_mb 10)" "$(verdict "$(hwm_mb 1000000)" 400)"
for figure in "complete_ms:the whole list read, in the background" \
    "scroll_ms:scroll bar dragged to the end, 100 steps" "scroll_step_max_ms:  its slowest step" \
    "end_key_ms:Ctrl+End from the top"; do
    printf '  %-44s %9.1f ms %9.1f ms %9.1f ms\n' "${figure#*:}" "$(median 1000000 "${figure%%:*}")" \
        "$(median clear "${figure%%:*}")" "$(median 10 "${figure%%:*}")"
done
printf '  %-44s %9.1f ms %9.1f ms %12s  <= 50 ms (%s)\n' "search finding 10 names, to the list drawn" \
    "$(median 1000000 search_ms)" "$(median clear search_ms)" "" "$(verdict "$(median 1000000 search_ms)" 50)"
cp "$results" "$build/bench/journal-window-last-run.txt"
echo "Each run's figures: $build/bench/journal-window-last-run.txt"
