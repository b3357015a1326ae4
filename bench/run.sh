#!/usr/bin/env bash
# Measures Velmora against a bare Qt Widgets window built with the same compiler and flags:
# first start (exec to window mapped, and to its first frame), second start, peak memory, and
# one answer.
#
#   bench/run.sh [build-dir] [runs]      (defaults: build-bench, 15)
#
# Sets up the machine, builds Release, and runs everything on an X server of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
runs=${2:-15}
settle_ms=1000

"$root/scripts/setup.sh"
cmake -S "$root/bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"

velmora=$build/velmora/velmora
bare=$build/bench/bench_bare_window
probe=$build/bench/bench_startup_probe
one_answer=$build/bench/bench_one_answer

# --- A display of our own -------------------------------------------------------------------
# shellcheck source=bench/display.sh
source "$root/bench/display.sh"
start_display 140

# --- Start-up and memory, the two programs in turn -------------------------------------------
results=$work/results
: >"$results"

# Clears what a killed Velmora leaves behind, so that every run is a first start.
clear_lock() { rm -f "$XDG_RUNTIME_DIR"/velmora-*; }

probe_velmora() {
    clear_lock
    "$probe" --settle "$settle_ms" --second -- "$velmora"
    clear_lock
}
probe_bare() { "$probe" --settle "$settle_ms" -- "$bare"; }

# Caches (fonts, libraries) warm up once for each, unmeasured.
probe_velmora >/dev/null
probe_bare >/dev/null

echo "Measuring $runs runs of each, in turn, on $DISPLAY..."
# Which of the two goes first changes every run, so that neither always follows the other.
for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 1 ]; then order="velmora bare"; else order="bare velmora"; fi
    for side in $order; do
        figures=$("probe_$side")
        echo "$side $figures" >>"$results"
    done
done

if grep -q 'second_rc=[1-9]' "$results"; then
    echo "A second start did not exit 0:" >&2
    grep 'second_rc=[1-9]' "$results" >&2
    exit 1
fi

# median <program> <key>
median() {
    grep "^$1 " "$results" | tr ' ' '\n' | sed -n "s/^$2=//p" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) exit; if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

v_map=$(median velmora map_ms)
b_map=$(median bare map_ms)
v_paint=$(median velmora paint_ms)
b_paint=$(median bare paint_ms)
v_second=$(median velmora second_ms)
v_hwm=$(median velmora hwm_kb)
b_hwm=$(median bare hwm_kb)

# --- One answer ------------------------------------------------------------------------------
answer_log=$work/one_answer.txt
QT_QPA_PLATFORM=offscreen "$one_answer" -median 9 >"$answer_log" 2>&1 || {
    cat "$answer_log" >&2
    exit 1
}
# "RESULT : OneAnswerBench::press():"Label"" followed by "  0.012 msecs per iteration (...)"
answer_handling=$(awk '/RESULT/ && /"handling"/ { getline; print $1 }' "$answer_log")
answer_repaint=$(awk '/RESULT/ && /"handling and repaint"/ { getline; print $1 }' "$answer_log")
if [ -z "$answer_handling" ] || [ -z "$answer_repaint" ]; then
    echo "Could not read bench_one_answer's results:" >&2
    cat "$answer_log" >&2
    exit 1
fi

# --- Report ----------------------------------------------------------------------------------
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t) ? "met" : "MISSED" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

first_ratio=$(ratio "$v_map" "$b_map")
second_ratio=$(ratio "$v_second" "$b_map")
memory_ratio=$(ratio "$v_hwm" "$b_hwm")

echo
echo "Machine: $(nproc) CPUs, $cpu, $memory; Qt $(qtpaths6 --qt-version 2>/dev/null || echo '?'), Xvfb + openbox"
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Medians of $runs runs each, Velmora and the bare window in turn:"
printf '  %-40s %10s %10s %7s  %s\n' "" "Velmora" "bare" "ratio" "target"
printf '  %-40s %7.1f ms %7.1f ms %6sx  <= 1.15x (%s)\n' "first start (exec to window mapped)" \
    "$v_map" "$b_map" "$first_ratio" "$(verdict "$first_ratio" 1.15)"
if [ -n "$v_paint" ] && [ -n "$b_paint" ]; then
    printf '  %-40s %7.1f ms %7.1f ms %6sx\n' "first frame (exec to first drawing)" \
        "$v_paint" "$b_paint" "$(ratio "$v_paint" "$b_paint")"
fi
printf '  %-40s %7.1f ms %7.1f ms %6sx  <= 0.90x of bare first start (%s)\n' \
    "second start (exec to exit)" "$v_second" "$b_map" "$second_ratio" \
    "$(verdict "$second_ratio" 0.90)"
printf '  %-40s %7.1f MB %7.1f MB %6sx  <= 1.20x (%s)\n' "peak memory (VmHWM, settled ${settle_ms} ms)" \
    "$(awk -v k="$v_hwm" 'BEGIN { print k / 1024 }')" "$(awk -v k="$b_hwm" 'BEGIN { print k / 1024 }')" \
    "$memory_ratio" "$(verdict "$memory_ratio" 1.20)"
printf '  %-40s %7s ms %21s  < 1 ms (%s)\n' "one answer (press handled)" "$answer_handling" "" \
    "$(awk -v v="$answer_handling" 'BEGIN { print (v < 1) ? "met" : "MISSED" }')"
printf '  %-40s %7s ms\n' "one answer (press + whole repaint)" "$answer_repaint"
cp "$results" "$build/bench/last-run.txt"
echo "Each run's figures: $build/bench/last-run.txt"
