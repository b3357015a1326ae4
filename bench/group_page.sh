#!/usr/bin/env bash
# The group page of 1,000 results of one group in a journal of 1,000,000, against opening one of
# those results in the detail, both in one process (bench_group_page), several processes in
# turn; the target is the page drawn with its results within 100 ms. Then, in the same
# processes, the page of a group of 10,000 with its validity marks and its scales' reliability,
# and that reliability alone; the target is that page within 100 ms.
#
#   bench/group_page.sh [build-dir] [runs] [records]     (defaults: build-bench, 5, 1000000)
#
# Sets up the machine, builds Release, makes the journal once with bench_make_journal
# (records − 11,000 results) and bench_group_names (the group's 1,000, named "Ученик класса …",
# and the large group's 10,000, spread over the journal's dates); it is kept in the build folder
# for later runs. Runs on an X server of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
runs=${2:-5}
records=${3:-1000000}
group="9А"
members=1000
large="Параллель 10"
large_members=10000

"$root/scripts/setup.sh"
cmake -S "$root/bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_group_page bench_make_journal bench_group_names

page=$build/bench/bench_group_page
journal=$build/group-journals/$records-with-$large_members/journal.sqlite
if [ ! -s "$journal" ]; then
    echo "Making a journal of $records results, $members of them in group $group and" \
        "$large_members in \"$large\"..."
    made=$(dirname "$journal")
    partial=$made.partial
    rm -rf "$partial"
    mkdir -p "$partial"
    "$build/bench/bench_make_journal" "$partial/journal.sqlite" $((records - members - large_members))
    "$build/bench/bench_group_names" "$partial/journal.sqlite" "$group" "$members"
    "$build/bench/bench_group_names" "$partial/journal.sqlite" "$large" "$large_members"
    rm -rf "$made"
    mv "$partial" "$made"
fi

# shellcheck source=bench/display.sh
source "$root/bench/display.sh"
start_display 180

results=$work/results
: >"$results"
"$page" "$journal" "$group" 1 "$large" >/dev/null # caches warm up, unmeasured
echo "Measuring $runs processes of 7 runs each on $DISPLAY..."
for _ in $(seq "$runs"); do
    "$page" "$journal" "$group" 7 "$large" >>"$results"
done

median() {
    tr ' ' '\n' <"$results" | sed -n "s/^$1=//p" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) exit; if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
rows=$(median rows)
[ "$rows" = "$members" ] || { echo "the page showed $rows results, not $members" >&2; exit 1; }
group_ms=$(median group_ms)
detail_ms=$(median detail_ms)
ratio=$(awk -v a="$group_ms" -v b="$detail_ms" 'BEGIN { printf "%.2f", a / b }')
verdict=$(awk -v v="$group_ms" 'BEGIN { print (v <= 100) ? "met" : "MISSED" }')
large_rows=$(median large_rows)
[ "$large_rows" = "$large_members" ] ||
    { echo "the large page showed $large_rows results, not $large_members" >&2; exit 1; }
large_ms=$(median large_ms)
reliability_ms=$(median reliability_ms)
large_verdict=$(awk -v v="$large_ms" 'BEGIN { print (v <= 100) ? "met" : "MISSED" }')

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
echo
echo "Machine: $(nproc) CPUs, $cpu, $memory; SQLite $(sqlite3 --version | cut -d' ' -f1); Xvfb + openbox"
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Medians over $runs processes of 7 runs each, the two in turn, on a journal of $records:"
printf '  %-52s %9.1f ms  <= 100 ms (%s)\n' "group page of $members results, read and drawn" \
    "$group_ms" "$verdict"
printf '  %-52s %9.1f ms\n' "one of them in the detail, read and drawn" "$detail_ms"
printf '  %-52s %9sx\n' "ratio" "$ratio"
printf '  %-52s %9.1f ms  <= 100 ms (%s)\n' "group page of $large_members, with reliability" \
    "$large_ms" "$large_verdict"
printf '  %-52s %9.1f ms\n' "of that, the scales' reliability alone" "$reliability_ms"
cp "$results" "$build/bench/group-page-last-run.txt"
echo "Each process's figures: $build/bench/group-page-last-run.txt"
