#!/usr/bin/env bash
# A journal folder that cannot be written takes nothing from the test: it still finishes, one
# warning over the results says the result was not written to the journal, the report still
# saves as text, byte for byte, and closing once it is saved asks nothing.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_journal_readonly "$1"
with_accessibility_bus # to read the warning as a screen reader does

readonly PATTERN=ynnynyyynnnyyynynnyyynnnynyyynnynnnyyyynynnynyyynnnyyyyny
journal=$(journal_path)
folder=$(dirname "$journal")
make_read_only_folder "$folder"

date_before=$(today)
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
question=$(begin_test "$testee")
log "answering the items"
answer_all "$question" "$PATTERN"
results=$(wait_window "$E2E_TITLE_RESULTS")

log "one warning, over the results"
warning=$(wait_window Velmora)
shot journal-warning
text=$(window_texts Velmora) || fail "the warning cannot be read on the accessibility bus"
log "it says: $(tr '\n' ' ' <<<"$text")"
grep -q "не записан в журнал" <<<"$text" || fail "the warning does not say the result was not journaled"
grep -q "Сохраните результат как текст" <<<"$text" || fail "the warning does not say to save as text"
grep -qF "$journal" <<<"$text" || fail "the warning does not name the journal"
keys "$warning" Return
wait_unmapped "$warning"
[ "$(count_windows Velmora)" -eq 0 ] || fail "a second warning came up"
[ -z "$(ls -A "$folder")" ] || fail "something was written into the read-only folder: $(ls -A "$folder")"

log "the report still saves as text"
report_dir="$E2E_TMP/out"
mkdir "$report_dir"
report="$report_dir/velmora-report.txt"
activate "$results"
before=$(count_program_windows)
click "$results" 20 12 # the "Файл" menu
poll "the Файл menu to open" menu_opened_since "$before"
xdotool key Down Return # "Сохранить как текст..."
save_in_dialog "$report"
date_after=$(today)
expect_report "$report" "$date_before" "$date_after" \
    "Экстраверсия: 13 (Амбиверт)" \
    "Нейротизм: 12 (Нормостеник)" \
    "Искренность: 5 (Ситуативный)"

log "closing the saved results asks nothing"
keys "$results" alt+F4
expect_exit_zero
log "passed"
