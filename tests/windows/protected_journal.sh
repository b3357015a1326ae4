#!/usr/bin/env bash
# A protected journal on the Windows build, the whole way a psychologist goes: the journal
# protected from the command line, which prints the recovery code; a test taken, after which no
# testee's name is anywhere in the user's AppData; the journal window opened locked, then with the
# password, and the result's report saved from it; the command-line export with the recovery code. The
# Linux build opens the same journal with the same password and exports the same bytes.
#
# Usage: protected_journal.sh <velmora.exe> <Linux build folder, with velmora>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
win_begin win_protected_journal "$1"
use_linux_build "$2"
# Latin letters, which xdotool types under Wine whatever locales the machine has.
password="Lilac-over-river-1987"
printf '%s\r\n' "$password" >"$E2E_TMP/password.txt"

# no_name_in <folder>: the testee's name is nowhere in the folder's files, in UTF-8, UTF-16 or
# Windows-1251.
no_name_in()
{
    local found
    found=$(python3 "$(dirname "${BASH_SOURCE[0]}")/../e2e/find_names.py" "$1" "Жуков Иван")
    [ -z "$found" ] || fail "the testee's name is in: $found"
}

log "protecting the journal from the command line"
code=$(timeout "$E2E_DEADLINE" "$VELMORA" --protect-journal --password-file "$(win_path "$E2E_TMP/password.txt")" \
    2>>"$E2E_TMP/velmora.log") || fail "velmora.exe --protect-journal exited with $?"
code=$(printf '%s' "$code" | tr -d '\r\n')
[[ $code =~ ^([0-9]{5}-){7}[0-9]{5}$ ]] || fail "no recovery code on standard output: '$code'"
journal=$(win_journal_path)
[ -n "$journal" ] || fail "no journal.sqlite in the user's AppData after protecting it"
[ -s "$journal-keys" ] || fail "no key set beside the journal"

log "a test"
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
question=$(begin_test "$testee")
answer_all "$question" "$(printf 'y%.0s' $(seq 57))"
results=$(wait_window "$E2E_TITLE_RESULTS")
shot results
report="$E2E_TMP/out/velmora-report.txt"
mkdir "$E2E_TMP/out"
activate "$results"
before=$(count_program_windows)
click "$results" 20 12 # the "Файл" menu
menu_opened() { [ "$(count_program_windows)" -gt "$before" ]; }
poll "the Файл menu to open" menu_opened
xdotool key Down Return # "Сохранить как текст..."
win_save_in_dialog "$report"
# The testee's own report is as it always was.
expect_report "$report" "$(today)" "$(today)" \
    "Экстраверсия: 15 (Потенциальный экстраверт)" \
    "Нейротизм: 24 (Сверх дискордант)" \
    "Искренность: 3 (Откровенный)"
keys "$results" alt+F4
expect_exit_zero

log "nothing of the result is readable where the test was taken"
expect_journal_intact "$journal"
[ "$(sql "$journal" "SELECT count(*) FROM sealed_result")" -eq 1 ] || fail "the journal does not hold one sealed result"
[ -z "$(journal_rows "$journal")" ] || fail "a result opens without the password"
no_name_in "$WINEPREFIX/drive_c/users"
log "without the password the export refuses"
printf 'not-the-password\r\n' >"$E2E_TMP/wrong.txt"
rc=0
timeout "$E2E_DEADLINE" "$VELMORA" --export-csv "$(win_path "$E2E_TMP/wrong.csv")" \
    --password-file "$(win_path "$E2E_TMP/wrong.txt")" >>"$E2E_TMP/velmora.log" 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "an export with a wrong password exited with $rc, not 1"
[ ! -e "$E2E_TMP/wrong.csv" ] || fail "an export with a wrong password wrote a file"

log "the journal window opens locked, then with the password"
start_journal
window=$(wait_window "$E2E_TITLE_JOURNAL")
activate "$window"
sleep 1 # Wine hands the keyboard over a moment after the window is active
shot locked
xdotool type --delay 60 "$password"
xdotool key Return
# Ctrl+S saves the selected result's report, once the password has opened the list: a locked
# window lets nothing out. (Its CSV export is not used here: Wine 8 crashes in its own text
# shaping as its save dialog shows the proposed "журнал.csv"; tests/windows/README.md.)
saved="$E2E_TMP/out/from-journal.txt"
dialog=""
end=$((SECONDS + E2E_DEADLINE))
while [ -z "$dialog" ]; do
    [ "$SECONDS" -lt "$end" ] || fail "the journal window never let a report be saved"
    keys "$window" ctrl+s
    sleep 1
    dialog=$(visible_windows "$E2E_TITLE_SAVE" | head -n 1)
done
shot unlocked
win_save_in_dialog "$saved"
expect_report "$saved" "$(today)" "$(today)" \
    "Экстраверсия: 15 (Потенциальный экстраверт)" \
    "Нейротизм: 24 (Сверх дискордант)" \
    "Искренность: 3 (Откровенный)"
win_close "$window" "the journal window"
expect_journal_exit_zero

log "the command-line export, with the recovery code"
printf '%s\r\n' "$code" >"$E2E_TMP/code.txt"
timeout "$E2E_DEADLINE" "$VELMORA" --export-csv "$(win_path "$E2E_TMP/windows.csv")" --plain \
    --password-file "$(win_path "$E2E_TMP/code.txt")" >>"$E2E_TMP/velmora.log" 2>&1 ||
    fail "the export with the recovery code exited with $?"
grep -q "Жуков Иван" "$E2E_TMP/windows.csv" || fail "the export lacks the testee"
linux_velmora --journal-file "$journal" --export-csv "$E2E_TMP/linux.csv" --plain \
    --password-file "$E2E_TMP/password.txt" || fail "the Linux build could not open the journal"
cmp "$E2E_TMP/linux.csv" "$E2E_TMP/windows.csv" ||
    fail "the Linux build's export of the protected journal differs from the Windows build's"
log "passed"
echo "PASS: win_protected_journal"
