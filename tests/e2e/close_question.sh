#!/usr/bin/env bash
# Closing the question window mid-test asks "Закрыть тест?": "Нет" keeps the test going where it
# was, "Да" (the default button) ends the program.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_close_question "$1"

start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
question=$(begin_test "$testee")
sleep "$ANSWER_PAUSE"
answer "$question" n
answer "$question" y

where=$(item_area_digest "$question")
same_item() { [ "$(item_area_digest "$question")" = "$where" ]; }
for no in "Tab space" "Escape"; do
    log "closing, then answering Нет ($no)"
    keys "$question" alt+F4
    warning=$(wait_window "$E2E_TITLE_WARNING")
    shot warning
    # shellcheck disable=SC2086 # the keys are separate words
    keys "$warning" $no
    wait_unmapped "$warning"
    is_viewable "$question" || fail "the question window closed although the answer was Нет"
    expect_running
    poll "the same item to be shown again" same_item
done

# The test goes on: the window still takes answers.
answer "$question" y
is_viewable "$question" || fail "the question window closed after an answer"

log "closing, then answering Да"
keys "$question" alt+F4
warning=$(wait_window "$E2E_TITLE_WARNING")
keys "$warning" Return
expect_exit_zero
log "passed"
