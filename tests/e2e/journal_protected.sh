#!/usr/bin/env bash
# A protected journal as a school uses it: protected from the command line, a test taken, after
# which the testee's name is in no file the account can read (journal, its log, the key set, the
# settings; UTF-8, UTF-16, Windows-1251), while the results window and the report are as before.
# The journal window, read as a screen reader reads it, shows nothing of the result until the
# password is typed, then shows it, and shows nothing again once locked with Ctrl+L, or once a test
# starts at this computer: its process then ends and starts anew, and the name is nowhere in the
# new one's memory, in UTF-8, UTF-16 or Windows-1251. A second start naming another journal opens it in the window, unless the
# window is locked.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_journal_protected "$1"
with_accessibility_bus

password="Lilac-over-river-1987"
printf '%s\n' "$password" >"$E2E_TMP/password.txt"
journal=$(journal_path)

# no_name_in <folder>: the testee's name is in none of its files, in any of three encodings.
no_name_in()
{
    local found
    found=$(python3 "$(dirname "${BASH_SOURCE[0]}")/find_names.py" "$1" "$TESTEE_NAME")
    [ -z "$found" ] || fail "the testee's name is in: $found"
}

# in_memory: the encodings in which the testee's name is in the journal window's memory.
in_memory() { python3 "$(dirname "${BASH_SOURCE[0]}")/find_in_memory.py" "$JOURNAL_PID" "$TESTEE_NAME"; }
no_name_in_memory()
{
    local found
    found=$(in_memory)
    [ -z "$found" ] || fail "the locked window's memory holds the testee's name: $found"
}

log "protecting the journal"
code=$("$VELMORA" --protect-journal --password-file "$E2E_TMP/password.txt" 2>>"$E2E_TMP/velmora.log") ||
    fail "--protect-journal exited with $?"
[[ $code =~ ^([0-9]{5}-){7}[0-9]{5}$ ]] || fail "no recovery code: '$code'"

log "a test"
date_before=$(today)
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
question=$(begin_test "$testee")
answer_all "$question" "$(printf 'n%.0s' $(seq 57))"
results=$(wait_window "$E2E_TITLE_RESULTS")
[ "$(count_windows Velmora)" -eq 0 ] || fail "a warning came up over the results"
report="$E2E_TMP/out/report.txt"
mkdir "$E2E_TMP/out"
activate "$results"
before=$(count_program_windows)
click "$results" 20 12 # the "Файл" menu
poll "the Файл menu to open" menu_opened_since "$before"
xdotool key Down Return # "Сохранить как текст..."
save_in_dialog "$report"
expect_report "$report" "$date_before" "$(today)" \
    "Экстраверсия: 9 (Потенциальный интроверт)" \
    "Нейротизм: 0 (Сверх конкордант)" \
    "Искренность: 6 (Ситуативный)"
keys "$results" alt+F4
expect_exit_zero

log "where the test was taken, nothing of it can be read"
expect_journal_intact "$journal"
[ "$(sql "$journal" "SELECT count(*) FROM sealed_result")" -eq 1 ] || fail "not one sealed result"
[ -z "$(journal_rows "$journal")" ] || fail "a result opens without the password"
# The whole home: the journal's folder, the settings, and whatever the save dialog kept of the
# report just saved (the report itself is the testee's, outside it).
no_name_in "$HOME"
rc=0
"$VELMORA" --export-csv "$E2E_TMP/pupil.csv" </dev/null >>"$E2E_TMP/velmora.log" 2>&1 || rc=$?
[ "$rc" -eq 1 ] && [ ! -e "$E2E_TMP/pupil.csv" ] || fail "an export without the password exited with $rc"

log "the journal window, locked"
start_journal
window=$(wait_window "$E2E_TITLE_JOURNAL")
# Read whole before it is searched: grep -q leaving early would fail the reading's pipe.
shows() { local texts; texts=$(window_texts "$E2E_TITLE_JOURNAL") && grep -qF "$1" <<<"$texts"; }
poll "the lock pane to be read" shows "Журнал защищён паролем"
texts=$(window_texts "$E2E_TITLE_JOURNAL")
grep -qF "$TESTEE_NAME" <<<"$texts" && fail "the locked window shows the testee's name"
activate "$window"
xdotool type --delay 40 "$password"
xdotool key Return
poll "the result to be listed once the password is typed" shows "$TESTEE_NAME"
shot unlocked
# The memory is read as the administrator may: the window open shows the name there.
[ -n "$(in_memory)" ] || fail "the name is not found in the open window's memory: the search sees nothing"

log "locked again with Ctrl+L"
keys "$window" ctrl+l
journal_started_again
window=$JOURNAL_WINDOW
poll "the lock pane to come back" shows "Журнал защищён паролем"
no_name_in_memory
texts=$(window_texts "$E2E_TITLE_JOURNAL")
grep -qF "$TESTEE_NAME" <<<"$texts" && fail "the window locked again still shows the testee's name"

log "a second --journal naming another journal, refused while locked, with the reason shown"
other="$E2E_TMP/другой журнал.sqlite"
rc=0
timeout "$E2E_DEADLINE" "$VELMORA" --journal --journal-file "$other" >>"$E2E_TMP/velmora.log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || fail "a second --journal --journal-file exited with $rc"
refusal=$(wait_window "Velmora")
keys "$refusal" Return
wait_unmapped "$refusal"
shows "Журнал защищён паролем" || fail "the locked window did not stay locked"

log "unlocked, then a test begins at this computer: the window locks by itself"
activate "$window"
xdotool type --delay 40 "$password"
xdotool key Return
poll "the result to be listed again" shows "$TESTEE_NAME"
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
journal_started_again
window=$JOURNAL_WINDOW
poll "the lock pane to come back as the test program starts" shows "Журнал защищён паролем"
no_name_in_memory
texts=$(window_texts "$E2E_TITLE_JOURNAL")
grep -qF "$TESTEE_NAME" <<<"$texts" && fail "the window still shows the testee's name behind the test"

log "unlocked, a second --journal naming another journal opens it in the window"
activate "$window"
xdotool type --delay 40 "$password"
xdotool key Return
poll "the result to be listed again" shows "$TESTEE_NAME"
rc=0
timeout "$E2E_DEADLINE" "$VELMORA" --journal --journal-file "$other" >>"$E2E_TMP/velmora.log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || fail "a second --journal --journal-file exited with $rc"
poll "the window to show the other journal" shows "$other"
[ "$(count_windows "$E2E_TITLE_JOURNAL")" -eq 1 ] || fail "the second --journal added a window"
texts=$(window_texts "$E2E_TITLE_JOURNAL")
grep -qF "$TESTEE_NAME" <<<"$texts" && fail "the other journal's window still shows the testee's name"
keys "$window" ctrl+q
expect_journal_exit_zero
keys "$testee" alt+F4
expect_exit_zero
log "passed"
echo "PASS: e2e_journal_protected"
