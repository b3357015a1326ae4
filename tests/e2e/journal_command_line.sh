#!/usr/bin/env bash
# The command-line options need no display and no single-instance check: --help, --version and
# an export work while a test is under way, and change nothing on screen. A wrong command line
# ends with a message on standard error and a non-zero exit, and never starts a test.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_journal_command_line "$1"
FIXTURE=$2
[ -x "$FIXTURE" ] || fail "not an executable: $FIXTURE"

journal=$(journal_path)
# A class of ten in a group; the other fifteen in none.
"$FIXTURE" --group '7Б, осень:0-9' "$journal" 25 "Смирнова Анна" "Кузнецов Пётр" ||
    fail "could not write the journal"
out="$E2E_TMP/out"
mkdir "$out" "$out/a-folder"
before_bytes=$(md5sum <"$journal")

# refused <exit code> <arguments...>: ends at once with that code and a message, and no window.
refused()
{
    local expected=$1 rc=0
    shift
    timeout "$E2E_DEADLINE" "$VELMORA" "$@" >"$E2E_TMP/stdout" 2>"$E2E_TMP/stderr" || rc=$?
    [ "$rc" -eq "$expected" ] || fail "velmora $* exited with $rc, not $expected (124: it kept running)"
    grep -q "^velmora: ." "$E2E_TMP/stderr" || fail "velmora $* said nothing on stderr: $(cat "$E2E_TMP/stderr")"
    [ ! -s "$E2E_TMP/stdout" ] || fail "velmora $* wrote to stdout: $(cat "$E2E_TMP/stdout")"
    [ "$(count_program_windows)" -eq 0 ] || fail "velmora $* showed a window"
    log "velmora $*: $(head -n 1 "$E2E_TMP/stderr")"
}

log "wrong command lines, with no copy running"
refused 2 --no-such-option
refused 2 stray-argument
refused 2 --export-csv "$out/x.csv" --from 2026-02-30
refused 2 --export-csv "$out/x.csv" --to вчера
refused 2 --export-csv "$out/x.csv" --from 2026-12-15 --to 2026-12-01
refused 2 --export-csv "$out/x.csv" --from 2026-12-01 --from 2026-12-05
refused 2 --from 2026-12-01
refused 2 --plain
refused 2 --no-journal --journal-file "$out/j.sqlite"
refused 2 --export-csv
refused 1 --export-csv "$out/missing/x.csv"
refused 1 --export-csv "$out/a-folder"
refused 1 --journal-file "$out/none.sqlite" --export-csv "$out/x.csv"
# The journal itself, by another spelling of its path, and a pipe: none is written over.
refused 1 --export-csv "$(dirname "$journal")/../$(basename "$(dirname "$journal")")/$(basename "$journal")"
mkfifo "$out/pipe"
refused 1 --export-csv "$out/pipe"
[ -p "$out/pipe" ] || fail "an export replaced the pipe it was given"
[ -z "$(ls -A "$out/a-folder")" ] || fail "an export wrote into the folder it was given as a file"
[ ! -e "$out/missing" ] || fail "an export made the missing folder"
[ ! -e "$out/none.sqlite" ] || fail "an export started a journal where none was"
[ ! -e "$out/x.csv" ] || fail "a refused export left a file"

log "a test under way"
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
question=$(begin_test "$testee")
windows=$(count_program_windows)

# works <arguments...>: exits 0 at once, with or without a display, and adds no window.
works()
{
    local display rc
    for display in "$DISPLAY" ""; do
        rc=0
        DISPLAY=$display timeout "$E2E_DEADLINE" "$VELMORA" "$@" >"$E2E_TMP/stdout" 2>"$E2E_TMP/stderr" || rc=$?
        [ "$rc" -eq 0 ] || fail "velmora $* (DISPLAY=$display) exited with $rc: $(cat "$E2E_TMP/stderr")"
        [ ! -s "$E2E_TMP/stderr" ] || fail "velmora $* complained: $(cat "$E2E_TMP/stderr")"
    done
    [ "$(count_program_windows)" -eq "$windows" ] || fail "velmora $* changed the windows on screen"
    is_viewable "$question" || fail "velmora $* took the question window away"
    expect_running
}

works --help
for option in --help --version --journal-file --no-journal --export-csv --from --to --plain --group; do
    grep -q -- "$option" "$E2E_TMP/stdout" || fail "--help does not mention $option"
done
works --version
grep -qx "velmora [0-9][0-9.]*" "$E2E_TMP/stdout" || fail "--version said: $(cat "$E2E_TMP/stdout")"
works --export-csv "$out/all.csv"
[ "$(head -c 3 "$out/all.csv" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "the export has no byte-order mark"
[ "$(wc -l <"$out/all.csv")" -eq 26 ] || fail "the export has $(wc -l <"$out/all.csv") lines, not 26"
works --journal-file "$journal" --export-csv "$out/plain.csv" --plain --from 2024-03-01 --to 01.03.2024
[ "$(wc -l <"$out/plain.csv")" -eq 26 ] || fail "the plain export has $(wc -l <"$out/plain.csv") lines, not 26"
head -n 1 "$out/plain.csv" | grep -q "^date,time,name," || fail "the plain export's header: $(head -n 1 "$out/plain.csv")"
head -n 1 "$out/plain.csv" | grep -q "^date,time,name,group," || fail "the plain export has no group column"
works --export-csv "$out/class.csv" --group " 7Б,  осень"
[ "$(wc -l <"$out/class.csv")" -eq 11 ] || fail "the group's export has $(wc -l <"$out/class.csv") lines, not 11"
[ "$(grep -c ';"7Б, осень";' "$out/class.csv")" -eq 10 ] || fail "the group's export lacks its group column"
works --export-csv "$out/none.csv" --group ""
[ "$(wc -l <"$out/none.csv")" -eq 16 ] || fail "the export of no group has $(wc -l <"$out/none.csv") lines, not 16"
[ "$(md5sum <"$journal")" = "$before_bytes" ] || fail "an export changed the journal"

log "the test goes on"
sleep "$ANSWER_PAUSE"
answer "$question" y
is_viewable "$question" || fail "the question window closed after one answer"
log "passed"
