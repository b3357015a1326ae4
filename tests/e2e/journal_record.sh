#!/usr/bin/env bash
# A finished test lands in the journal exactly as the results window shows it: the answers given,
# the three scores, the report's date line, a response time for each item, the program's version
# and the host name; the saved report's path follows once it is saved. The journal's folder and
# files are the user's alone.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_journal_record "$1"

# Mixed on purpose: every scale scores something, and no two scores are alike.
readonly PATTERN=yynynnyyynnynyyynnnyynynnyyynynnnyyynnnynynyyynnyyynnynyn
readonly SCORE_LINES=("Экстраверсия: 12 (Амбиверт)" "Нейротизм: 14 (Нормостеник)" "Искренность: 3 (Откровенный)")
journal=$(journal_path)

date_before=$(today)
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
question=$(begin_test "$testee")
# The journal is opened while the test runs, so that the end of the test waits for the write only.
journal_is_empty() { [ "$(sql "$journal" "SELECT count(*) FROM sealed_result" 2>/dev/null)" = 0 ]; }
poll "the journal to be opened ahead, empty" journal_is_empty

log "answering the items"
started_ms=$(date +%s%3N)
answer_all "$question" "$PATTERN"
results=$(wait_window "$E2E_TITLE_RESULTS")
shown_ms=$(date +%s%3N)
shot results
[ "$(count_windows Velmora)" -eq 0 ] || fail "a warning came up although the journal is writable"

log "the record, read while the program runs"
expect_journal_intact "$journal"
[ "$(sql "$journal" "SELECT count(*) FROM sealed_result")" -eq 1 ] || fail "not exactly one record"
IFS=$'\t' read -r uuid finished_ms offset_s date_line name extraversion neuroticism lie version host \
    report_path < <(journal_rows "$journal" 1-11)
[[ "$uuid" =~ ^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}$ ]] || fail "not a UUID: $uuid"
[ "$name" = "$TESTEE_NAME" ] || fail "name in the journal: $name"
[ "$extraversion|$neuroticism|$lie" = "12|14|3" ] ||
    fail "scores in the journal: $extraversion $neuroticism $lie, the window shows 12 14 3"
[ "$(newest_answers "$journal")" = "$PATTERN" ] || fail "answers in the journal: $(newest_answers "$journal")"
[ "$finished_ms" -ge "$started_ms" ] && [ "$finished_ms" -le "$shown_ms" ] ||
    fail "finished at $finished_ms, outside the test ($started_ms..$shown_ms)"
offset=$(date +%z)
expected_offset=$(( (${offset:0:1}1) * (10#${offset:1:2} * 3600 + 10#${offset:3:2} * 60) ))
[ "$offset_s" -eq "$expected_offset" ] || fail "offset from UTC $offset_s s, expected $expected_offset"
[ "velmora $version" = "$("$VELMORA" --version)" ] || fail "program version in the journal: $version"
[ "$host" = "$(hostname)" ] || fail "host name in the journal: $host"
[ -z "$report_path" ] || fail "a report path before any save: $report_path"

# Each answer came at least the double-click interval after its item showed; together they fit
# inside the test.
total=0
while read -r ms; do
    [ "$ms" -ge 400 ] && [ "$ms" -lt 60000 ] || fail "a response time of $ms ms"
    total=$((total + ms))
done < <(newest_response_times "$journal")
[ "$total" -le $((shown_ms - started_ms)) ] || fail "response times add up to $total ms, longer than the test"

log "private: folder 0700, files 0600"
[ "$(stat -c %a "$(dirname "$journal")")" = 700 ] || fail "journal folder mode $(stat -c %a "$(dirname "$journal")")"
for file in "$journal" "$journal-wal" "$journal-shm"; do
    [ ! -e "$file" ] || [ "$(stat -c %a "$file")" = 600 ] || fail "$file has mode $(stat -c %a "$file")"
done

log "saving the report"
report_dir="$E2E_TMP/out"
mkdir "$report_dir"
# Latin letters: xdotool types a letter that is not on the keyboard by remapping a key for a
# moment, which a slow program can read after the remapping is undone.
report="$report_dir/report-12-14-3.txt"
activate "$results"
before=$(count_program_windows)
click "$results" 20 12 # the "Файл" menu
poll "the Файл menu to open" menu_opened_since "$before"
xdotool key Down Return # "Сохранить как текст..."
save_in_dialog "$report"
date_after=$(today)
expect_report "$report" "$date_before" "$date_after" "${SCORE_LINES[@]}"

log "the journal and the report agree"
report_date=$(iconv -f WINDOWS-1251 -t UTF-8 "$report" | sed -n '2s/\r$//p')
[ "$(journal_rows "$journal" 4)" = "$report_date" ] ||
    fail "date line in the journal: $(journal_rows "$journal" 4), report: $report_date"
poll "the report's path in the journal" test "$(journal_rows "$journal" 11)" = "$report"

log "closing the saved results asks nothing"
keys "$results" alt+F4
expect_exit_zero
expect_journal_intact "$journal"
[ "$(sql "$journal" "SELECT count(*) FROM sealed_result")" -eq 1 ] || fail "the record was not kept once"
log "passed"
