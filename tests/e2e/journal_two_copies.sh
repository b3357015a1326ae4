#!/usr/bin/env bash
# Two copies of the program on one journal lose nothing: while the test finishes and writes its
# record, a second copy exports the journal again and again. Every export succeeds and is a whole
# snapshot, either before the record or after it; the last one holds every record.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_journal_two_copies "$1"
FIXTURE=$2
[ -x "$FIXTURE" ] || fail "not an executable: $FIXTURE"

readonly PATTERN=yyynnnyynnyynynynyyyynnnnynyynnnyynyyynnynnnyyynnyyynynyy
# Enough records that each export takes a good part of a second, so that one of them is under
# way while the record is written.
readonly RECORDS=40000
journal=$(journal_path)
exports="$E2E_TMP/exports"
mkdir "$exports"

log "a journal of $RECORDS records"
"$FIXTURE" "$journal" "$RECORDS" "Смирнова Анна" "Кузнецов Пётр" "Попова Мария" ||
    fail "could not write the journal"

start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
question=$(begin_test "$testee")
log "answering all but the last item"
sleep "$ANSWER_PAUSE"
for ((i = 0; i < 56; i++)); do
    is_viewable "$question" || fail "the question window closed after $i answers"
    answer "$question" "${PATTERN:i:1}"
done

# export_loop <name>: exports until told to stop, noting each one's start, end and exit code.
# Two loops run side by side, so that the write cannot fall between two exports of both.
export_loop()
{
    local n=0 rc started name
    while [ ! -e "$exports/stop" ]; do
        n=$((n + 1))
        name=$1-$n
        started=$(date +%s%3N)
        rc=0
        "$VELMORA" --export-csv "$exports/$name.csv" 2>"$exports/$name.err" || rc=$?
        echo "$name $started $(date +%s%3N) $rc" >>"$exports/log"
    done
}
exports_done() { [ -s "$exports/log" ] && [ "$(wc -l <"$exports/log")" -ge "$1" ]; }

export_loop a &
exporter_a=$!
sleep 0.3
export_loop b &
exporter_b=$!
poll "the first exports" exports_done 3
log "exports running; the last answer"
if [ "${PATTERN:56:1}" = y ]; then click "$question" "$YES_X" "$YES_Y"; else click "$question" "$NO_X" "$NO_Y"; fi
results=$(wait_window "$E2E_TITLE_RESULTS")
shown_ms=$(date +%s%3N)
after=$(($(wc -l <"$exports/log") + 3))
poll "three more exports" exports_done "$after"
touch "$exports/stop"
wait "$exporter_a" "$exporter_b"
[ "$(count_windows Velmora)" -eq 0 ] || fail "a warning came up: the record was not written"

log "every export whole: the $RECORDS records, then the new one or not yet"
expect_journal_intact "$journal"
[ "$(sql "$journal" "SELECT count(*) FROM sealed_result")" -eq $((RECORDS + 1)) ] || fail "the journal lost a record"
finished_ms=$(sql "$journal" "SELECT max(finished_ms) FROM sealed_result")
base="$exports/a-1.csv"
[ "$(wc -l <"$base")" -eq $((RECORDS + 1)) ] || fail "the first export has $(wc -l <"$base") lines"
base_size=$(stat -c %s "$base")
overlapped=0 before=0 with=0 later=0
while read -r n started ended rc; do
    [ "$rc" -eq 0 ] || fail "export $n exited with $rc: $(cat "$exports/$n.err")"
    [ ! -s "$exports/$n.err" ] || fail "export $n complained: $(cat "$exports/$n.err")"
    csv="$exports/$n.csv"
    cmp -s -n "$base_size" "$base" "$csv" || fail "export $n differs from the first in the old records"
    added=$(($(wc -l <"$csv") - RECORDS - 1))
    if [ "$started" -gt "$shown_ms" ]; then
        [ "$added" -eq 1 ] || fail "export $n, begun once the results were shown, lacks the new record"
        later=$((later + 1))
    fi
    case $added in
        0) before=$((before + 1)) ;;
        1)
            with=$((with + 1))
            tail -c +$((base_size + 1)) "$csv" | grep -q "^[0-9.]*;[0-9:]*;\"$TESTEE_NAME\";" ||
                fail "the row export $n adds is not the new test: $(tail -c +$((base_size + 1)) "$csv")"
            ;;
        *) fail "export $n has $(wc -l <"$csv") lines" ;;
    esac
    if [ "$started" -lt "$finished_ms" ] && [ "$ended" -gt "$finished_ms" ]; then
        overlapped=$((overlapped + 1))
    fi
done <"$exports/log"
log "$before exports before the record, $with with it, $overlapped under way while it was written"
[ "$overlapped" -ge 1 ] || fail "no export was under way when the record was written"
[ "$later" -ge 1 ] || fail "no export began after the results were shown"

log "the program goes on as usual"
keys "$results" alt+F4
warning=$(wait_window "$E2E_TITLE_WARNING")
keys "$warning" Return
expect_exit_zero
log "passed"
