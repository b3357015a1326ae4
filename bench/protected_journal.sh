#!/usr/bin/env bash
# The protected journal, each figure beside its reference in one run:
#   - recording a test on a protected journal (the result sealed to its public key, on disk):
#     the 57th press to the results window drawn, against --no-journal (target <= 1.10x);
#   - opening a protected journal in the journal window: from the password's Enter to the first
#     rows drawn, with 10,000 results (target <= 1.5 s) and 1,000,000 (<= 4 s), beside the
#     password's key derivation alone, which is part of it; and to every result open;
#   - a name search once every result is open, 1,000,000 results (<= 50 ms), against the same
#     search in the journal window on the same results never protected;
#   - the peak memory with 1,000,000 results open (<= 400 MB), against the window on the same
#     results never protected;
#   - opening the 1,000,000 results into the list with their validity marks, against opening them
#     without, in one process (bench_open_marks; target <= 1.05x).
#
#   bench/protected_journal.sh [build-dir] [runs]      (defaults: build-bench, 7)
#
# Sets up the machine, builds Release, makes the journals once with bench_make_journal (the
# million takes a few minutes and about 1.3 GB, kept in the build folder for later runs),
# protects a copy of each with bench_protect_journal as the journal window does, and runs the
# windows on an X server of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
runs=${2:-7}
password="Сирень-над-рекой 1987!"
search="ёлкин"

"$root/scripts/setup.sh"
cmake -S "$root/bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_record_result bench_make_journal bench_window_names \
    bench_protect_journal bench_journal_unlock bench_journal_window bench_open_marks

bin=$build/bench
journals=$build/protected-journals
for n in 10000 1000000; do
    if [ ! -s "$journals/$n/protected.sqlite" ]; then
        echo "Making a journal of $n results, and a protected copy of it..."
        rm -rf "$journals/$n.partial"
        mkdir -p "$journals/$n.partial"
        "$bin/bench_make_journal" "$journals/$n.partial/clear.sqlite" $((n - 10)) >/dev/null
        "$bin/bench_window_names" "$journals/$n.partial/clear.sqlite" >/dev/null
        cp "$journals/$n.partial/clear.sqlite" "$journals/$n.partial/protected.sqlite"
        "$bin/bench_protect_journal" "$journals/$n.partial/protected.sqlite" "$password"
        rm -rf "$journals/$n"
        mv "$journals/$n.partial" "$journals/$n"
    fi
done

# shellcheck source=bench/display.sh
source "$root/bench/display.sh"
start_display 170
results=$work/results
: >"$results"
export HOME=$work

# --- Recording a test ---------------------------------------------------------------------------
record=$work/record/journal.sqlite
"$bin/bench_protect_journal" "$record" "$password" >/dev/null
QT_QPA_PLATFORM=offscreen "$bin/bench_record_result" --no-journal >/dev/null 2>&1 # warm-up
QT_QPA_PLATFORM=offscreen "$bin/bench_record_result" --journal "$record" >/dev/null 2>&1
echo "Recording a test: $((runs * 3)) runs of each, in turn..."
for i in $(seq $((runs * 3))); do
    if [ $((i % 2)) -eq 1 ]; then order="none sealed"; else order="sealed none"; fi
    for side in $order; do
        if [ "$side" = none ]; then
            figure=$(QT_QPA_PLATFORM=offscreen "$bin/bench_record_result" --no-journal 2>/dev/null)
        else
            figure=$(QT_QPA_PLATFORM=offscreen "$bin/bench_record_result" --journal "$record" 2>/dev/null)
        fi
        echo "record-$side $figure" >>"$results"
    done
done
kept=$(sqlite3 "$record" "SELECT count(*) FROM sealed_result")
[ "$kept" -eq $((runs * 3 + 1)) ] || { echo "the journal holds $kept sealed results" >&2; exit 1; }
# Its private key wrapped, never kept as it is.
! sqlite3 "$record" "SELECT keys FROM journal_key" | grep -q '"unwrapped"' ||
    { echo "the journal is not protected" >&2; exit 1; }

# --- Opening, searching, memory -----------------------------------------------------------------
echo "Opening the protected journals: $runs runs of each, in turn, on $DISPLAY..."
"$bin/bench_journal_unlock" "$journals/10000/protected.sqlite" "$password" "$search" >/dev/null 2>&1
"$bin/bench_journal_window" "$journals/1000000/clear.sqlite" "$search" >/dev/null 2>&1
for i in $(seq "$runs"); do
    for n in 10000 1000000; do
        echo "unlock-$n $("$bin/bench_journal_unlock" "$journals/$n/protected.sqlite" "$password" "$search" 2>/dev/null)" >>"$results"
    done
    echo "clear-1000000 $("$bin/bench_journal_window" "$journals/1000000/clear.sqlite" "$search" 2>/dev/null)" >>"$results"
done

echo "Opening the million with their validity marks and without: $runs rounds of each..."
echo "marks-1000000 $("$bin/bench_open_marks" "$journals/1000000/protected.sqlite" "$password" "$runs")" >>"$results"

median() {
    grep "^$1 " "$results" | tr ' ' '\n' | sed -n "s/^$2=//p" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) exit; if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t) ? "met" : "MISSED" }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

for n in 10000 1000000; do
    found=$(median "unlock-$n" search_rows)
    [ "$found" = 10 ] || { echo "the search in $n results found $found, not 10" >&2; exit 1; }
done

record_none=$(median record-none record_ms)
record_sealed=$(median record-sealed record_ms)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
echo
echo "Machine: $(nproc) CPUs, $cpu, $memory; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '  %-52s %10s %12s %7s  %s\n' "" "figure" "reference" "ratio" "target"
printf '  %-52s %7.1f ms %9.1f ms %6sx  <= 1.10x (%s)\n' \
    "recording a test, protected journal / no journal" "$record_sealed" "$record_none" \
    "$(ratio "$record_sealed" "$record_none")" "$(verdict "$(ratio "$record_sealed" "$record_none")" 1.10)"
for n in 10000 1000000; do
    target=1500
    [ "$n" = 10000 ] || target=4000
    first=$(median "unlock-$n" first_rows_ms)
    derive=$(median "unlock-$n" derive_ms)
    printf '  %-52s %7.1f ms %9.1f ms %6sx  <= %d ms (%s)\n' \
        "$n: password's Enter to the first rows / derivation" "$first" "$derive" \
        "$(ratio "$first" "$derive")" "$target" "$(verdict "$first" "$target")"
    printf '  %-52s %7.1f ms\n' "$n: to every result open" "$(median "unlock-$n" whole_ms)"
done
search=$(median unlock-1000000 search_ms)
clear_search=$(median clear-1000000 search_ms)
printf '  %-52s %7.1f ms %9.1f ms %6sx  <= 50 ms (%s)\n' \
    "1000000: search once open / the clear journal's" "$search" "$clear_search" \
    "$(ratio "$search" "$clear_search")" "$(verdict "$search" 50)"
hwm=$(median unlock-1000000 hwm_kb)
clear_hwm=$(median clear-1000000 hwm_kb)
printf '  %-52s %7.1f MB %9.1f MB %6sx  <= 400 MB (%s)\n' \
    "1000000: peak memory open / the clear journal's" "$(mb "$hwm")" "$(mb "$clear_hwm")" \
    "$(ratio "$hwm" "$clear_hwm")" "$(verdict "$(mb "$hwm")" 400)"
marks=$(median marks-1000000 with_ms)
no_marks=$(median marks-1000000 without_ms)
printf '  %-52s %7.1f ms %9.1f ms %6sx  <= 1.05x (%s)\n' \
    "1000000: opened with validity marks / without" "$marks" "$no_marks" \
    "$(ratio "$marks" "$no_marks")" "$(verdict "$(ratio "$marks" "$no_marks")" 1.05)"
cp "$results" "$build/bench/protected-journal-last-run.txt"
echo "Each run's figures: $build/bench/protected-journal-last-run.txt"
