#!/usr/bin/env bash
# A whole session as a testee goes through it: name typed on the keyboard, 57 items answered
# with the mouse, the report saved through the save dialog, the results window closed.
# The saved file is compared byte for byte with what the report must hold.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_full_run "$1"

# Qt writes the C locale's short date as "15 Dec 2026"; taken before and after in case of midnight.
date_before=$(today)
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
shot testee

log "a second start hands over and adds no window"
second_start_exits_zero
[ "$(count_windows "$E2E_TITLE_MAIN")" -eq 1 ] || fail "the second start added a window"
expect_running

question=$(begin_test "$testee")
shot question

log "answering every item Да"
answer_all "$question" "$(printf 'y%.0s' $(seq 57))"
results=$(wait_window "$E2E_TITLE_RESULTS")
expect_centred "$results" "the results window"
shot results

log "saving the report"
report_dir="$E2E_TMP/out"
mkdir "$report_dir"
report="$report_dir/velmora-report.txt"
activate "$results"
before=$(count_program_windows)
click "$results" 20 12 # the "Файл" menu
menu_opened() { [ "$(count_program_windows)" -gt "$before" ]; }
poll "the Файл menu to open" menu_opened
xdotool key Down Return # its first item, "Сохранить как текст..."
save_in_dialog "$report"
date_after=$(today)

log "checking the report's bytes"
expect_report "$report" "$date_before" "$date_after" \
    "Экстраверсия: 15 (Потенциальный экстраверт)" \
    "Нейротизм: 24 (Сверх дискордант)" \
    "Искренность: 3 (Откровенный)"

log "closing the saved results asks nothing"
keys "$results" alt+F4
expect_exit_zero
log "passed"
