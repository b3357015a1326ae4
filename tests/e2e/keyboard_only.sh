#!/usr/bin/env bash
# A whole session without the mouse: the name typed on the keyboard, the 57 items answered with
# Space and Tab, the report saved through the menu bar and the save dialog reached by keys, and
# the program left through the menu's "Выход". The saved file is compared byte for byte.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_keyboard_only "$1"

date_before=$(today)
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")

question=$(begin_test "$testee")

# Odd items Да, even items Нет. The focus starts on "Да" and stays on the button last pressed,
# so every answer after the first moves it with Tab before pressing Space.
log "answering Да, Нет, Да, ... with Space and Tab"
sleep "$ANSWER_PAUSE" # the first item appeared with the window
answer_by_keys "$question" space
for ((i = 2; i <= 57; i++)); do
    is_viewable "$question" || fail "the question window closed after $((i - 1)) answers"
    answer_by_keys "$question" Tab space
done
wait_unmapped "$question"
results=$(wait_window "$E2E_TITLE_RESULTS")
shot results

log "saving the report through the menu bar"
report_dir="$E2E_TMP/out"
mkdir "$report_dir"
report="$report_dir/keyboard-report.txt"
open_menu_by_keys "$results" Down # "Файл" opened on its first item
shot file-menu
xdotool key Return # "Сохранить как текст..."
save_in_dialog "$report"
date_after=$(today)

log "checking the report's bytes"
expect_report "$report" "$date_before" "$date_after" \
    "Экстраверсия: 12 (Амбиверт)" \
    "Нейротизм: 14 (Нормостеник)" \
    "Искренность: 6 (Ситуативный)"

log "leaving through the menu bar's Выход"
keys "$results" alt Right Return
expect_exit_zero
log "passed"
