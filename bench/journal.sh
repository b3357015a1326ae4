#!/usr/bin/env bash
# Measures the results journal against its references, side by side in one run:
#   - recording a finished test: the 57th press to the results window drawn, with the record
#     written to a journal on disk (fsync included) against --no-journal;
#   - exporting a journal of RECORDS records (default 1,000,000, about 1 GB) as CSV against the
#     sqlite3 shell writing the same columns with -csv from the last release's clear journal of
#     as many (bench/clear_reference.sh); and the export's peak memory;
#   - opening that journal and reading its newest 50 records against a journal of 10;
#   - putting 10,000 of its results in a group, as the journal window does for a selection,
#     against SQLite's own interface making the same change (and at most 1 s);
#   - deleting one of its results, as the journal window does, against the same DELETE in the
#     sqlite3 shell (and at most 50 ms).
#
#   bench/journal.sh [build-dir] [runs] [records]      (defaults: build-bench, 15, 1000000)
#
# Sets up the machine and builds Release as bench/run.sh does. The journals are made by
# bench_make_journal in the build folder, on the disk of the build, and kept for the next run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
runs=${2:-15}
records=${3:-1000000}

# shellcheck source=bench/clear_reference.sh
source "$root/bench/clear_reference.sh"

"$root/scripts/setup.sh"
cmake -S "$root/bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"

velmora=$build/velmora/velmora
bin=$build/bench
data=$build/bench-journal
mkdir -p "$data"
work=$(mktemp -d "$data/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime HOME=$work QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t) ? "met" : "MISSED" }'; }

# --- Recording a finished test ---------------------------------------------------------------
echo "Recording a finished test: $runs runs of each, in turn..."
record_journal=$work/record/journal.sqlite
"$bin/bench_record_result" --no-journal >/dev/null 2>&1 # caches warm up once, unmeasured
"$bin/bench_record_result" --journal "$record_journal" >/dev/null 2>&1
: >"$work/record.txt"
for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 1 ]; then order="none journal"; else order="journal none"; fi
    for side in $order; do
        if [ "$side" = none ]; then
            figure=$("$bin/bench_record_result" --no-journal 2>/dev/null)
        else
            figure=$("$bin/bench_record_result" --journal "$record_journal" 2>/dev/null)
        fi
        echo "$side ${figure#record_ms=}" >>"$work/record.txt"
    done
done
record_none=$(awk '$1 == "none" { print $2 }' "$work/record.txt" | median)
record_journal_ms=$(awk '$1 == "journal" { print $2 }' "$work/record.txt" | median)
kept=$(sqlite3 "$record_journal" "SELECT count(*) FROM sealed_result")
[ "$kept" -eq $((runs + 1)) ] || { echo "the journal holds $kept records, not $((runs + 1))" >&2; exit 1; }

# --- The journals ----------------------------------------------------------------------------
large=$data/journal-$records.sqlite
small=$data/journal-10.sqlite
if [ ! -s "$large" ] || [ "$(sqlite3 "$large" "SELECT count(*) FROM sealed_result")" != "$records" ]; then
    rm -f "$large"*
    echo "Making a journal of $records records (once; kept in $data)..."
    "$bin/bench_make_journal" "$large" "$records"
fi
if [ ! -s "$small" ]; then
    "$bin/bench_make_journal" "$small" 10 >/dev/null
fi
large_mib=$(awk -v b="$(stat -c %s "$large")" 'BEGIN { printf "%.0f", b / 1048576 }')

# --- Exporting -------------------------------------------------------------------------------
# The same columns as the export: the local date and time, the name with its formula guard,
# the scores and their bands, the temperament, the validity figures and marks (under the default
# rules), the answers and the response times, oldest first.
reference_select()
{
    local local_time="v.finished_ms / 1000 + v.utc_offset_s, 'unixepoch'" columns="" item
    local timed="" fast="" yes="" answers="" times="" runs="" k ones zeros
    band7() {
        local s=$1
        shift
        printf "CASE WHEN %s <= 2 THEN '%s' WHEN %s <= 6 THEN '%s' WHEN %s <= 10 THEN '%s' WHEN %s <= 14 THEN '%s' WHEN %s <= 18 THEN '%s' WHEN %s <= 22 THEN '%s' ELSE '%s' END" \
            "$s" "$1" "$s" "$2" "$s" "$3" "$s" "$4" "$s" "$5" "$s" "$6" "$7"
    }
    for item in $(seq -w 1 57); do columns+=", v.answer_$item"; done
    for item in $(seq -w 1 57); do columns+=", v.ms_$item"; done
    for item in $(seq -w 1 57); do
        timed+="+(a.ms_$item > 0)"
        fast+="+(a.ms_$item > 0 AND a.ms_$item < 1000)"
        yes+="+a.answer_$item"
        answers+="||a.answer_$item"
        times+=" UNION ALL SELECT v.ms_$item"
    done
    # The longest run: every length up to it is found in the answers as a text of 0s and 1s.
    # Worked out in a table of the results and their answers (v), read once in the list's order.
    ones="" zeros=""
    for k in $(seq 1 57); do
        ones+=1 zeros+=0
        runs+="+(instr(w.answers, '$ones') > 0 OR instr(w.answers, '$zeros') > 0)"
    done
    cat <<SQL
SELECT strftime('%d.%m.%Y', $local_time), strftime('%H:%M:%S', $local_time),
       CASE WHEN substr(v.name, 1, 1) IN ('=', '+', '-', '@') THEN '''' || v.name ELSE v.name END,
       CASE WHEN substr(v.group_name, 1, 1) IN ('=', '+', '-', '@') THEN '''' || v.group_name ELSE coalesce(v.group_name, '') END,
       v.extraversion, $(band7 v.extraversion "Сверх интроверт" Интроверт "Потенциальный интроверт" Амбиверт "Потенциальный экстраверт" Экстраверт "Сверх экстраверт"),
       v.neuroticism, $(band7 v.neuroticism "Сверх конкордант" Конкордант "Потенциальный конкордант" Нормостеник "Потенциальный дискордант" Дискордант "Сверх дискордант"),
       v.lie, CASE WHEN v.lie <= 3 THEN 'Откровенный' WHEN v.lie <= 6 THEN 'Ситуативный' ELSE 'Лживый' END,
       CASE WHEN v.extraversion = 12 AND v.neuroticism = 12 THEN 'центр круга'
            WHEN v.extraversion = 12 THEN CASE WHEN v.neuroticism > 12 THEN 'меланхолик / холерик' ELSE 'сангвиник / флегматик' END
            WHEN v.neuroticism = 12 THEN CASE WHEN v.extraversion > 12 THEN 'сангвиник / холерик' ELSE 'меланхолик / флегматик' END
            WHEN v.extraversion > 12 THEN CASE WHEN v.neuroticism > 12 THEN 'холерик' ELSE 'сангвиник' END
            ELSE CASE WHEN v.neuroticism > 12 THEN 'меланхолик' ELSE 'флегматик' END END,
       CASE WHEN v.timed > 0 THEN v.fast ELSE '' END,
       CASE WHEN v.timed > 0 THEN CAST((SELECT avg(t.ms) + 0.5 FROM (SELECT ms, row_number() OVER (ORDER BY ms) AS n
            FROM (SELECT 0 AS ms${times}) WHERE ms > 0) t WHERE t.n IN ((v.timed + 1) / 2, v.timed / 2 + 1)) AS INTEGER) ELSE '' END,
       v.run, replace(printf('%.1f', round(v.yes * 100.0 / 57, 1)), '.', ','),
       trim(CASE WHEN v.timed > 0 AND v.fast >= 15 THEN ', быстро' ELSE '' END
            || CASE WHEN v.run >= 15 THEN ', серия' ELSE '' END
            || CASE WHEN v.yes >= 52 OR v.yes <= 5 THEN ', да/нет' ELSE '' END
            || CASE WHEN v.lie >= 7 THEN ', искр.' ELSE '' END, ', ')
       $columns
FROM (SELECT r.*, a.*, ${timed:1} AS timed, ${fast:1} AS fast, ${yes:1} AS yes,
             (SELECT 0 ${runs} FROM (SELECT ${answers:2} AS answers LIMIT 1) w) AS run
      FROM result r JOIN result_answers a ON a.result_id = r.id) v
ORDER BY v.finished_ms, v.id;
SQL
}
reference_select >"$work/reference.sql"
clear_reference "$build" "$records"

export_runs=${EXPORT_RUNS:-3}
echo "Exporting $records records: $export_runs runs of each, in turn..."
: >"$work/export.txt"
for i in $(seq "$export_runs"); do
    for side in velmora sqlite3; do
        rm -f "$work/out.csv"
        if [ "$side" = velmora ]; then
            /usr/bin/time -f "%e %M" -o "$work/time.txt" "$velmora" --journal-file "$large" --export-csv "$work/out.csv"
        else
            /usr/bin/time -f "%e %M" -o "$work/time.txt" \
                sqlite3 -batch -csv -separator ';' -newline $'\r\n' "file:$clear_journal?mode=ro" <"$work/reference.sql" >"$work/out.csv"
        fi
        echo "$side $(cat "$work/time.txt") $(wc -l <"$work/out.csv") $(stat -c %s "$work/out.csv")" >>"$work/export.txt"
    done
done
if awk -v n="$records" '$1 == "velmora" && $4 != n + 1 || $1 == "sqlite3" && $4 != n { bad = 1 } END { exit !bad }' "$work/export.txt"; then
    echo "an export lacks rows:" >&2
    cat "$work/export.txt" >&2
    exit 1
fi
export_velmora=$(awk '$1 == "velmora" { print $2 }' "$work/export.txt" | median)
export_sqlite=$(awk '$1 == "sqlite3" { print $2 }' "$work/export.txt" | median)
memory_velmora=$(awk '$1 == "velmora" { print $3 }' "$work/export.txt" | median)
memory_sqlite=$(awk '$1 == "sqlite3" { print $3 }' "$work/export.txt" | median)
csv_mib=$(awk '$1 == "velmora" { printf "%.0f", $5 / 1048576; exit }' "$work/export.txt")

# --- Opening and reading the newest 50 -------------------------------------------------------
echo "Opening and reading the newest 50: 21 runs of each, in turn..."
"$bin/bench_open_newest" "$large" "$small" 21 >"$work/open.txt"
open_large=$(sed -n 's/.*large_ms=\([0-9.]*\).*/\1/p' "$work/open.txt")
open_small=$(sed -n 's/.*small_ms=\([0-9.]*\).*/\1/p' "$work/open.txt")
plan=$(sed -n 's/^plan: //p' "$work/open.txt" | paste -sd';' -)

# --- Putting 10,000 results in a group ----------------------------------------------------------
echo "Putting 10,000 results in a group: 11 runs of each, in turn..."
"$bin/bench_set_group" "$large" 11 >"$work/group.txt"
group_velmora=$(sed -n 's/.*set_group_ms=\([0-9.]*\).*/\1/p' "$work/group.txt")
group_sqlite=$(sed -n 's/.*sqlite_ms=\([0-9.]*\).*/\1/p' "$work/group.txt")

# --- Deleting one result --------------------------------------------------------------------------
echo "Deleting one result: 11 runs of each, in turn..."
"$bin/bench_delete_one" "$large" 11 >"$work/delete.txt"
delete_velmora=$(sed -n 's/.*delete_ms=\([0-9.]*\).*/\1/p' "$work/delete.txt")
delete_sqlite=$(sed -n 's/.*sqlite_ms=\([0-9.]*\).*/\1/p' "$work/delete.txt")

# --- Report ----------------------------------------------------------------------------------
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
disk=$(df -T "$data" | awk 'NR == 2 { print $2 " on " $1 }')
record_ratio=$(ratio "$record_journal_ms" "$record_none")
export_ratio=$(ratio "$export_velmora" "$export_sqlite")
open_ratio=$(ratio "$open_large" "$open_small")
group_ratio=$(ratio "$group_velmora" "$group_sqlite")
delete_ratio=$(ratio "$delete_velmora" "$delete_sqlite")
echo
echo "Machine: $(nproc) CPUs, $cpu, $memory; journals on $disk; SQLite $(sqlite3 --version | cut -d' ' -f1)"
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '  %-44s %12s %12s %7s  %s\n' "" "Velmora" "reference" "ratio" "target"
printf '  %-44s %9.1f ms %9.1f ms %6sx  <= 1.10x (%s)\n' \
    "recording a test, 57th press to results drawn" "$record_journal_ms" "$record_none" \
    "$record_ratio" "$(verdict "$record_ratio" 1.10)"
printf '  %-44s %10.2f s %10.2f s %6sx  <= 1.00x (%s)\n' \
    "export of $records records ($large_mib MiB) to CSV" "$export_velmora" "$export_sqlite" \
    "$export_ratio" "$(verdict "$export_ratio" 1.00)"
printf '  %-44s %9.1f MB %9.1f MB\n' "  peak memory of the export (CSV: $csv_mib MiB)" \
    "$(awk -v k="$memory_velmora" 'BEGIN { print k / 1024 }')" "$(awk -v k="$memory_sqlite" 'BEGIN { print k / 1024 }')"
printf '  %-44s %9.2f ms %9.2f ms %6sx  <= 1.20x (%s)\n' \
    "open + newest 50, $records against 10 records" "$open_large" "$open_small" "$open_ratio" \
    "$(verdict "$open_ratio" 1.20)"
printf '  %-44s %9.1f ms %9.1f ms %6sx  <= 1.50x (%s), <= 1000 ms (%s)\n' \
    "10,000 of $records results put in a group" "$group_velmora" "$group_sqlite" "$group_ratio" \
    "$(verdict "$group_ratio" 1.50)" "$(verdict "$group_velmora" 1000)"
printf '  %-44s %9.1f ms %9.1f ms %6sx  <= 50 ms (%s)\n' \
    "one of $records results deleted" "$delete_velmora" "$delete_sqlite" "$delete_ratio" \
    "$(verdict "$delete_velmora" 50)"
echo "  recording: medians of $runs; reference --no-journal. export: medians of $export_runs; reference sqlite3 -csv."
echo "  query plan of the newest 50: $plan"
echo "  group: medians of 11; reference the sqlite3 C interface, one prepared UPDATE per result, one transaction."
echo "  deletion: medians of 11; reference the sqlite3 shell's DELETE alone (secure_delete, synchronous=FULL), by its .timer."
cat "$work/record.txt" "$work/export.txt" "$work/open.txt" "$work/group.txt" "$work/delete.txt" >"$bin/journal-last-run.txt"
echo "Each run's figures: $bin/journal-last-run.txt"
