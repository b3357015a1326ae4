#!/usr/bin/env bash
# A lab computer with a journal server: a finished test reaches the server while the results
# window is up, sealed with the psychologist's key set, which the computer takes from the server
# in its first round; with the server stopped, the next test finishes exactly as always, its
# result is kept here sealed, and the next start sends it. The server's rows equal the journal's,
# once each, and the testee's name is found neither in the journal's folder nor in a dump of the
# server's database, in UTF-8, UTF-16 or Windows-1251.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/pg_cluster.sh"
e2e_begin e2e_journal_server "$1"
pg_begin

mkdir -p "$HOME/.config/Velmora"
printf '[General]\nserver="%s"\n' "$PG_ADDRESS" >"$HOME/.config/Velmora/Velmora.conf"
journal="$HOME/.local/share/Velmora/journal.sqlite"

local_rows() { sqlite3 -separator ' | ' "$journal" \
    "SELECT uuid, finished_ms FROM sealed_result ORDER BY uuid"; }
server_rows() { pg_sql "SELECT uuid, (extract(epoch FROM finished_at) * 1000)::bigint
    FROM velmora_result ORDER BY uuid" | sed 's/|/ | /'; }
server_count_is() { [ "$(pg_sql "SELECT count(*) FROM velmora_result")" = "$1" ]; }
sealed_here_is() { [ "$(sqlite3 "$journal" "SELECT count(*) FROM sealed_result")" = "$1" ]; }
unsent() { sqlite3 "$journal" "SELECT count(*) FROM sealed_result WHERE server_confirmed_ms IS NULL"; }

# traces_of <text> <file...>: the files that hold the text in any of the encodings someone
# searching them would try; none printed where none does.
traces_of()
{
    local text=$1
    shift
    python3 - "$text" "$@" <<'PYTHON'
import sys
text = sys.argv[1]
forms = [text.encode(e) for e in ("utf-8", "utf-16-le", "utf-16-be", "cp1251")]
for path in sys.argv[2:]:
    with open(path, "rb") as f:
        data = f.read()
    if any(form in data for form in forms):
        print(path)
PYTHON
}

expect_no_name_anywhere()
{
    local found
    found=$(traces_of "$TESTEE_NAME" "$HOME/.local/share/Velmora"/*)
    [ -z "$found" ] || fail "the testee's name is in the clear in: $found"
    pg_dump_file="$E2E_TMP/lab.dump"
    "$PG_BIN/pg_dump" -h "$PG_DIR" -U velmora_admin -d lab >"$pg_dump_file" ||
        fail "pg_dump failed"
    grep -q velmora_result "$pg_dump_file" || fail "the dump holds no results table"
    found=$(traces_of "$TESTEE_NAME" "$pg_dump_file")
    [ -z "$found" ] || fail "the testee's name is in the clear in a dump of the server"
}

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

log "a test finished with the server up reaches it sealed, in the background"
finish_test "$(printf 'y%.0s' $(seq 57))"
poll "the result on the server" server_count_is 1
poll "the result sealed here" sealed_here_is 1
[ -s "$journal-keys" ] || fail "the server's key set is not kept beside the journal"
expect_same_rows
[ "$(unsent)" -eq 0 ] || fail "the journal does not note the server's confirmation"
[ -z "$(journal_rows "$journal")" ] || fail "a result opens here without the password"
close_program
expect_no_name_anywhere

log "with the server stopped, a test finishes as always and is kept here"
pg_stop
finish_test "$(printf 'n%.0s' $(seq 57))"
sealed_here_is 2 || fail "the result was not kept sealed"
[ "$(unsent)" -eq 1 ] || fail "the result is not waiting to be sent"
close_program

log "the next start sends it, once"
pg_start
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
poll "the kept result on the server" server_count_is 2
expect_same_rows
[ "$(unsent)" -eq 0 ] || fail "results are still waiting to be sent"
expect_no_name_anywhere
log "passed"
