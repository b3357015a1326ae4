#!/usr/bin/env bash
# The record is on disk before the results window appears: the program is killed (SIGKILL) the
# moment the X server maps that window, and the journal must hold the whole record, intact.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_journal_kill "$1"
KILL_ON_MAP=$2
[ -x "$KILL_ON_MAP" ] || fail "not an executable: $KILL_ON_MAP"

readonly PATTERN=nnyyynnnyyynyyynnnnyynynnyyynyyynnyynnnynynyynnnnyynnyyny
journal=$(journal_path)

start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
question=$(begin_test "$testee")

log "answering all but the last item"
answer_all_but_last() {
    local i
    sleep "$ANSWER_PAUSE"
    for ((i = 0; i < 56; i++)); do
        is_viewable "$question" || fail "the question window closed after $i answers"
        answer "$question" "${PATTERN:i:1}"
    done
}
answer_all_but_last

log "the last answer, with the killer waiting for the results window"
coproc KILLER { "$KILL_ON_MAP" "$VELMORA_PID" "$E2E_TITLE_RESULTS" "$E2E_DEADLINE" 2>&1; }
read -r -t "$E2E_DEADLINE" ready <&"${KILLER[0]}" || fail "the killer did not start"
[ "$ready" = watching ] || fail "the killer said: $ready"
killer_pid=$KILLER_PID
if [ "${PATTERN:56:1}" = y ]; then click "$question" "$YES_X" "$YES_Y"; else click "$question" "$NO_X" "$NO_Y"; fi
wait "$killer_pid" || fail "the results window was not seen to map"

rc=0
wait "$VELMORA_PID" || rc=$?
VELMORA_PID=""
[ "$rc" -eq 137 ] || fail "velmora ended with $rc, not by the SIGKILL"
log "killed as the results window mapped"

log "the record, whole"
log "on disk: $(cd "$(dirname "$journal")" && stat -c '%n %s bytes' -- * | paste -sd, -)"
expect_journal_intact "$journal"
[ "$(sql "$journal" "SELECT count(*) FROM sealed_result")" -eq 1 ] || fail "not exactly one record"
[ "$(journal_rows "$journal" | wc -l)" -eq 1 ] || fail "the record does not open"
row=$(journal_rows "$journal" |
    awk -F '\t' '{ print $5 "|" $6 "|" $7 "|" $8 "|" ($4 != "") "|" ($9 != "") "|" ($10 != "") }')
[ "$row" = "$TESTEE_NAME|9|15|4|1|1|1" ] || fail "the record reads: $row"
[ "$(newest_answers "$journal")" = "$PATTERN" ] || fail "answers in the journal: $(newest_answers "$journal")"
while read -r ms; do
    [ "$ms" -ge 400 ] || fail "a response time of $ms ms"
done < <(newest_response_times "$journal")
log "passed"
