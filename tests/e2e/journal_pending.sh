#!/usr/bin/env bash
# A journal that another program keeps locked takes nothing from a finished test: the result waits
# beside the journal in a file of the user's alone, and the warning says where. Once the lock goes,
# the running program brings the result in by itself; a result left waiting by a program killed
# while the lock was held is brought in when the program starts again.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_journal_pending "$1"
with_accessibility_bus # to read the warning as a screen reader does

readonly FIRST=yynynnyyynnynyyynnnyynynnyyynynnnyyynnnynynyyynnyyynnynyn
readonly SECOND=nnyyynnnyyynyyynnnnyynynnyyynyyynnyynnnynynyynnnnyynnyyny
journal=$(journal_path)
folder=$(dirname "$journal")

HOLDER_PID=""
trap 'e2e_status=$?; set +e; stop_pid "$HOLDER_PID"; (exit "$e2e_status"); e2e_cleanup' EXIT

# sqlite3 takes the journal's write lock and keeps it until release_lock.
hold_lock()
{
    coproc HOLDER { sqlite3 "$journal" 2>&1; }
    HOLDER_PID=$HOLDER_PID
    printf '%s\n' "BEGIN IMMEDIATE;" "INSERT INTO sealed_result SELECT * FROM sealed_result WHERE 0;" \
        "SELECT 'locked';" >&"${HOLDER[1]}"
    local answer=""
    read -r -t "$E2E_DEADLINE" answer <&"${HOLDER[0]}" || fail "sqlite3 did not answer"
    [ "$answer" = locked ] || fail "sqlite3 could not lock the journal: $answer"
    log "the journal is locked by sqlite3 (pid $HOLDER_PID)"
}

release_lock()
{
    printf '%s\n' "ROLLBACK;" ".quit" >&"${HOLDER[1]}"
    wait "$HOLDER_PID" || fail "sqlite3 did not let go of the lock cleanly"
    HOLDER_PID=""
    log "the lock is released"
}

records() { sql "$journal" "SELECT count(*) FROM sealed_result" 2>/dev/null; }
has_records() { [ "$(records)" = "$1" ]; }
waiting_files() { find "$folder" -maxdepth 1 -name 'journal.sqlite-pending-*.json' | sort; }
nothing_waits() { [ -z "$(waiting_files)" ]; }

# finish_test_under_lock PATTERN RECORDS: a whole test with the journal, which holds RECORDS, locked
# once the program has opened it; sets WAITING to the file the result waits in.
finish_test_under_lock()
{
    local pattern=$1 testee question warning text waiting
    testee=$(wait_window "$E2E_TITLE_MAIN")
    question=$(begin_test "$testee")
    poll "the journal to be opened ahead" has_records "$2"
    hold_lock
    answer_all "$question" "$pattern"
    wait_window "$E2E_TITLE_RESULTS" >/dev/null
    warning=$(wait_window Velmora)
    text=$(window_texts Velmora) || fail "the warning cannot be read on the accessibility bus"
    log "it says: $(tr '\n' ' ' <<<"$text")"
    waiting=$(waiting_files)
    [ "$(grep -c . <<<"$waiting")" -eq 1 ] || fail "not one waiting file: $waiting"
    [ "$(stat -c %a "$waiting")" = 600 ] || fail "$waiting has mode $(stat -c %a "$waiting")"
    grep -q "не записан в журнал" <<<"$text" || fail "the warning does not say the result was not journaled"
    grep -q "занят другой программой" <<<"$text" || fail "the warning does not say the journal is locked"
    grep -qF "$waiting" <<<"$text" || fail "the warning does not name the waiting file"
    ! grep -q "единственной копией" <<<"$text" || fail "the warning says the text file is the only copy"
    keys "$warning" Return
    wait_unmapped "$warning"
    WAITING=$waiting
}

log "first test: the lock goes while the program runs"
start_velmora
finish_test_under_lock "$FIRST" 0
has_records 0 || fail "the journal took a record under the lock"
release_lock
poll "the waiting result to come into the journal" has_records 1
poll "the waiting file to go" nothing_waits
[ "$(newest_answers "$journal")" = "$FIRST" ] || fail "answers in the journal: $(newest_answers "$journal")"
[ "$(journal_rows "$journal" 5)" = "$TESTEE_NAME" ] || fail "name in the journal"
stop_pid "$VELMORA_PID"
VELMORA_PID=""

log "second test: the program is killed while the lock is held"
start_velmora
finish_test_under_lock "$SECOND" 1
kill -9 "$VELMORA_PID"
wait "$VELMORA_PID" || true
VELMORA_PID=""
[ -s "$WAITING" ] || fail "the waiting file did not outlive the program"
release_lock
has_records 1 || fail "the journal changed with no program running"

log "the next start brings it in"
start_velmora
wait_window "$E2E_TITLE_MAIN" >/dev/null
poll "the waiting result to come into the journal" has_records 2
poll "the waiting file to go" nothing_waits
[ "$(newest_answers "$journal")" = "$SECOND" ] || fail "answers in the journal: $(newest_answers "$journal")"
expect_journal_intact "$journal"
log "passed"
