#!/usr/bin/env bash
# The journal window on a journal of 1,000,000 results against one of 10, side by side in one
# run: opening to the first rows drawn, scrolling to the end, a search that finds 10 names
# (also against the same query in the sqlite3 shell), and peak memory.
#
#   bench/journal_window.sh [build-dir] [runs]      (defaults: build-bench, 7)
#
# Sets up the machine, builds Release, makes the two journals once with bench_make_journal (the
# large one takes some minutes and about 0.8 GB; it is kept in the build folder for later runs),
# the large one with ten results named "Ёлкина Дарья ..." among its million, and runs everything
# on an X server of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
runs=${2:-7}
search="ёлкин"
# The list's own query for that search (JournalSql): the ids of the matching results, newest
# first, found in each of the name index's 64 shards (JournalSchema::NameIndexShards).
name_match=""
for shard in $(seq 0 63); do
    [ -z "$name_match" ] || name_match+=" UNION ALL "
    name_match+="SELECT rowid FROM result_name_$shard WHERE result_name_$shard MATCH '\"елкин\"'"
done
shell_query="SELECT r.id FROM result r WHERE r.id IN ($name_match) ORDER BY r.finished_ms DESC, r.id DESC;"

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

# --- A display of our own -------------------------------------------------------------------
# shellcheck source=bench/display.sh
source "$root/bench/display.sh"
start_display 160

# --- The two journals in turn, and the shell's query -----------------------------------------
results=$work/results
: >"$results"
shell_ms() {
    printf '.timer on\n%s\n' "$shell_query" | sqlite3 "$journals/1000000/journal.sqlite" |
        awk '/^Run Time:/ { printf "%.3f\n", $4 * 1000 }'
}
# Caches warm up once for each, unmeasured.
"$window" "$journals/10/journal.sqlite" "$search" >/dev/null
"$window" "$journals/1000000/journal.sqlite" "$search" >/dev/null
shell_ms >/dev/null

echo "Measuring $runs runs of each, in turn, on $DISPLAY..."
for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 1 ]; then order="10 1000000"; else order="1000000 10"; fi
    for n in $order; do
        echo "$n $("$window" "$journals/$n/journal.sqlite" "$search")" >>"$results"
    done
    echo "shell shell_ms=$(shell_ms)" >>"$results"
done

median() {
    grep "^$1 " "$results" | tr ' ' '\n' | sed -n "s/^$2=//p" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) exit; if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t) ? "met" : "MISSED" }'; }

found=$(median 1000000 search_rows)
[ "$found" = 10 ] || { echo "the search found $found results, not 10" >&2; exit 1; }

small_first=$(median 10 first_rows_ms)
large_first=$(median 1000000 first_rows_ms)
small_hwm=$(median 10 hwm_kb)
large_hwm=$(median 1000000 hwm_kb)
search_ms=$(median 1000000 search_ms)
shell=$(median shell shell_ms)
first_ratio=$(ratio "$large_first" "$small_first")
memory_ratio=$(ratio "$large_hwm" "$small_hwm")
search_ratio=$(ratio "$search_ms" "$shell")

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
echo
echo "Machine: $(nproc) CPUs, $cpu, $memory; SQLite $(sqlite3 --version | cut -d' ' -f1); Xvfb + openbox"
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Medians of $runs runs each, the two journals in turn:"
printf '  %-44s %12s %12s %7s  %s\n' "" "1,000,000" "10" "ratio" "target"
printf '  %-44s %9.1f ms %9.1f ms %6sx  <= 1.3x (%s)\n' "open to the first rows drawn" \
    "$large_first" "$small_first" "$first_ratio" "$(verdict "$first_ratio" 1.3)"
printf '  %-44s %9.1f MB %9.1f MB %6sx  <= 1.5x (%s)\n' "peak memory (VmHWM, at the end of the run)" \
    "$(awk -v k="$large_hwm" 'BEGIN { print k / 1024 }')" "$(awk -v k="$small_hwm" 'BEGIN { print k / 1024 }')" \
    "$memory_ratio" "$(verdict "$memory_ratio" 1.5)"
printf '  %-44s %9.1f ms %9.1f ms\n' "the whole list of keys read" \
    "$(median 1000000 complete_ms)" "$(median 10 complete_ms)"
printf '  %-44s %9.1f ms %9.1f ms\n' "scroll bar dragged to the end, 100 steps" \
    "$(median 1000000 scroll_ms)" "$(median 10 scroll_ms)"
printf '  %-44s %9.1f ms %9.1f ms  (no step over 100 ms: %s)\n' "  its slowest step" \
    "$(median 1000000 scroll_step_max_ms)" "$(median 10 scroll_step_max_ms)" \
    "$(verdict "$(median 1000000 scroll_step_max_ms)" 100)"
printf '  %-44s %9.1f ms %9.1f ms\n' "Ctrl+End from the top" \
    "$(median 1000000 end_key_ms)" "$(median 10 end_key_ms)"
printf '  %-44s %9.1f ms %12s %7s  <= 50 ms (%s)\n' "search finding 10 names, to the list drawn" \
    "$search_ms" "" "" "$(verdict "$search_ms" 50)"
printf '  %-44s %9.2f ms %12s %6sx  (the window against the shell)\n' "  the same query in the sqlite3 shell" \
    "$shell" "" "$search_ratio"
cp "$results" "$build/bench/journal-window-last-run.txt"
echo "Each run's figures: $build/bench/journal-window-last-run.txt"
