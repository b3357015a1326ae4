#!/usr/bin/env bash
# Closing the results window before the report is saved asks first: "Нет" keeps the window,
# "Да" ends the program. Both the window's close button (Alt+F4) and the "Выход" menu ask.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_close_results "$1"

start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
question=$(begin_test "$testee")

log "answering every item Нет"
answer_all "$question" "$(printf 'n%.0s' $(seq 57))"
results=$(wait_window "$E2E_TITLE_RESULTS")

log "second start brings the minimized results window back"
minimize "$results"
second_start_exits_zero
wait_in_front "$results"
[ "$(count_windows "$E2E_TITLE_MAIN")" -eq 0 ] || fail "the second start showed another window"

log "Alt+F4, then Нет"
keys "$results" alt+F4
warning=$(wait_window "$E2E_TITLE_WARNING")
shot warning
keys "$warning" Escape
wait_unmapped "$warning"
is_viewable "$results" || fail "the results window closed although the answer was Нет"
expect_running

log "Выход, then Да"
activate "$results"
click "$results" 85 12 # "Выход" on the menu bar, right of "Файл"
warning=$(wait_window "$E2E_TITLE_WARNING")
keys "$warning" Return
expect_exit_zero
log "passed"
