#!/usr/bin/env bash
# Thirty starts of the program at the same moment on one desktop: exactly one runs and shows its
# window, every other start hands over and exits 0. Then the running copy is killed outright
# (SIGKILL leaves its lock and socket behind): the next start must run all the same, and a start
# after that must hand over to it again.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_start_race "$1"

readonly COPIES=30

log "starting $COPIES copies at once"
gate="$E2E_TMP/gate"
pids=()
for i in $(seq "$COPIES"); do
    # Each copy waits at the gate, so that all of them start within a few milliseconds.
    (
        : >"$E2E_TMP/ready.$i"
        until [ -e "$gate" ]; do sleep 0.01; done
        exec "$VELMORA" >>"$E2E_TMP/velmora.log" 2>&1
    ) &
    pids+=("$!")
done
all_ready() { [ "$(find "$E2E_TMP" -maxdepth 1 -name 'ready.*' | wc -l)" -eq "$COPIES" ]; }
poll "every copy to wait at the gate" all_ready
: >"$gate"

running_pids() { for pid in "${pids[@]}"; do is_running "$pid" && echo "$pid"; done; true; }
only_one_running() { [ "$(running_pids | grep -c .)" -eq 1 ]; }
# The later copies give up on a running copy that does not answer after a few seconds; the
# deadline here is far beyond that.
poll "all copies but one to end" only_one_running
VELMORA_PID=$(running_pids)
log "copy $VELMORA_PID runs"

failed=0
for pid in "${pids[@]}"; do
    [ "$pid" = "$VELMORA_PID" ] && continue
    rc=0
    wait "$pid" || rc=$?
    [ "$rc" -eq 0 ] || { log "copy $pid exited with $rc"; failed=$((failed + 1)); }
done
[ "$failed" -eq 0 ] || fail "$failed of the later copies did not exit 0"
log "$(grep -c 'does not answer' "$E2E_TMP/velmora.log" || true) later copies gave up waiting for an answer"

testee=$(wait_window "$E2E_TITLE_MAIN")
sleep 2 # let any window that a second copy might still map come up before counting
shot race
[ "$(count_windows "$E2E_TITLE_MAIN")" -eq 1 ] || fail "the race left $(count_windows "$E2E_TITLE_MAIN") testee windows"
[ "$(count_program_windows)" -eq 1 ] || fail "the race left other windows of the program"
only_one_running || fail "more than one copy is running"
is_viewable "$testee" || fail "the testee window went away"

log "SIGKILL to the running copy"
kill -KILL "$VELMORA_PID"
wait "$VELMORA_PID" 2>/dev/null || true
VELMORA_PID=""
wait_unmapped "$testee"
shopt -s nullglob
left=("$XDG_RUNTIME_DIR"/velmora-*.lock "$XDG_RUNTIME_DIR"/velmora-*.socket)
shopt -u nullglob
[ "${#left[@]}" -eq 2 ] || fail "the killed copy did not leave its lock and socket, so this proves nothing: ${left[*]}"

log "the next start runs despite what the killed copy left"
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
expect_running

log "and a start after that hands over to it"
minimize "$testee"
second_start_exits_zero
wait_in_front "$testee"
[ "$(count_windows "$E2E_TITLE_MAIN")" -eq 1 ] || fail "the second start added a window"
expect_running
log "passed"
