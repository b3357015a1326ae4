#!/usr/bin/env bash
# A lab computer with a journal server: a finished test reaches the server while the results
# window is up; with the server stopped, the next test finishes exactly as always, its result
# is kept here, and the next start sends it. The server's rows equal the journal's, once each.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/pg_cluster.sh"
e2e_begin e2e_journal_server "$1"
pg_begin

mkdir -p "$HOME/.config/Velmora"
printf '[General]\nserver="%s"\n' "$PG_ADDRESS" >"$HOME/.config/Velmora/Velmora.conf"
journal="$HOME/.local/share/Velmora/journal.sqlite"

local_rows() { sqlite3 -separator ' | ' "$journal" \
    "SELECT uuid, name, extraversion, neuroticism, lie, finished_ms FROM result ORDER BY uuid"; }
server_rows() { pg_sql "SELECT uuid, name, extraversion, neuroticism, lie,
    (extract(epoch FROM finished_at) * 1000)::bigint FROM velmora_result ORDER BY uuid" |
    tr '|' '\n' | paste -sd'|' | sed 's/|\([0-9a-f]\{8\}-\)/\n\1/g; s/|/ | /g'; }
server_count_is() { [ "$(pg_sql "SELECT count(*) FROM velmora_result")" = "$1" ]; }
unsent() { sqlite3 "$journal" "SELECT count(*) FROM result WHERE server_confirmed_ms IS NULL"; }

# finish_test <answers>: one whole test; leaves the results window up.
finish_test()
{
    start_velmora
    local testee question
    testee=$(wait_window "$E2E_TITLE_MAIN")
    question=$(begin_test "$testee")
    answer_all "$question" "$1"
    RESULTS=$(wait_window "$E2E_TITLE_RESULTS")
}

# Ends the program through the results window's close question, as a user would.
close_program()
{
    keys "$RESULTS" alt+F4
    local warning
    warning=$(wait_window "$E2E_TITLE_WARNING")
    keys "$warning" Return
    expect_exit_zero
}

expect_same_rows()
{
    local here there
    here=$(local_rows)
    there=$(server_rows)
    [ "$here" = "$there" ] || fail "the server's rows differ from the journal's:
journal:
$here
server:
$there"
}

log "a test finished with the server up reaches it in the background"
finish_test "$(printf 'y%.0s' $(seq 57))"
poll "the result on the server" server_count_is 1
expect_same_rows
[ "$(unsent)" -eq 0 ] || fail "the journal does not note the server's confirmation"
close_program

log "with the server stopped, a test finishes as always and is kept here"
pg_stop
finish_test "$(printf 'n%.0s' $(seq 57))"
[ "$(sqlite3 "$journal" "SELECT count(*) FROM result")" -eq 2 ] || fail "the result was not kept"
[ "$(unsent)" -eq 1 ] || fail "the result is not waiting to be sent"
close_program

log "the next start sends it, once"
pg_start
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
poll "the kept result on the server" server_count_is 2
expect_same_rows
[ "$(unsent)" -eq 0 ] || fail "results are still waiting to be sent"
log "passed"
