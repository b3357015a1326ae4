#!/usr/bin/env bash
# A second start of the program only brings the running copy forward: over the testee window
# (with the About window open too) it adds nothing, and a minimized testee or question window
# comes back to the front.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_second_start "$1"

start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")

log "second start over the testee window"
second_start_exits_zero
[ "$(count_windows "$E2E_TITLE_MAIN")" -eq 1 ] || fail "the second start added a window"
is_viewable "$testee" || fail "the testee window went away"
expect_running

log "second start brings the minimized testee window back"
# The window offers no minimize button, but a window manager may minimize it all the same.
minimize "$testee"
second_start_exits_zero
wait_in_front "$testee"
[ "$(count_windows "$E2E_TITLE_MAIN")" -eq 1 ] || fail "the second start added a window"

log "second start with the About window open"
activate "$testee"
click "$testee" $((347 + 47)) $((302 + 12)) # "О проекте"
about=$(wait_window "$E2E_TITLE_ABOUT")
shot about
second_start_exits_zero
[ "$(count_windows "$E2E_TITLE_MAIN")" -eq 1 ] || fail "the second start added a window"
[ "$(count_windows "$E2E_TITLE_ABOUT")" -eq 1 ] || fail "the About window is not there once"
keys "$about" Escape
wait_unmapped "$about"
is_viewable "$testee" || fail "closing the About window took the testee window along"

question=$(begin_test "$testee")

log "second start brings the minimized question window back"
minimize "$question"
second_start_exits_zero
wait_in_front "$question"
shot restored
[ "$(count_windows "$E2E_TITLE_MAIN")" -eq 1 ] || fail "the second start added a window"
expect_running

log "the restored window still takes answers"
sleep "$ANSWER_PAUSE" # the first item may have come up less than that ago
answer "$question" y
is_viewable "$question" || fail "the question window closed after one answer"
log "passed"
