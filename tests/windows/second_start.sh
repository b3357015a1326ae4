#!/usr/bin/env bash
# A second start of the Windows build while a test is under way only brings the running copy
# forward: it ends at once with 0, adds no window, and a minimized question window comes back
# to the front and still takes answers.
#
# Usage: second_start.sh <velmora.exe>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
win_begin win_second_start "$1"

start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
question=$(begin_test "$testee")

log "second start over the question window"
second_start_exits_zero
[ "$(count_windows "$E2E_TITLE_MAIN")" -eq 1 ] || fail "the second start added a window"
is_viewable "$question" || fail "the question window went away"
expect_running

log "second start brings the minimized question window back"
minimize "$question"
second_start_exits_zero
wait_in_front "$question"
shot restored
[ "$(count_windows "$E2E_TITLE_MAIN")" -eq 1 ] || fail "the second start added a window"
expect_running

log "the restored window still takes answers"
sleep "$ANSWER_PAUSE"
answer "$question" y
is_viewable "$question" || fail "the question window closed after one answer"
log "passed"
echo "PASS: win_second_start"
