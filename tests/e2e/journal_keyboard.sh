#!/usr/bin/env bash
# The journal window without the mouse, on a journal of three results: search by typing, export
# what the list shows, move along the list, save a report, delete with the confirmation answered
# both ways, reach the menus by F10, Alt and their mnemonics, on the US layout alone too (by the
# keys that carry their letters), and leave by the shortcut. Before that, the window on no
# journal, and with the journal switched off, makes none.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_journal_keyboard "$1"
end_journal_on_exit
command -v sqlite3 >/dev/null || fail "sqlite3 is missing: scripts/setup.sh installs it"
journal_fixture=$2
[ -x "$journal_fixture" ] || fail "usage: journal_keyboard.sh VELMORA JOURNAL_FIXTURE"

journal_file="$E2E_TMP/школа/journal.sqlite"
out="$E2E_TMP/out"
mkdir -p "$out" "$(dirname "$journal_file")"

# expect_no_journal <folder>: nothing of a journal in it, neither the file nor its -wal and -shm.
expect_no_journal()
{
    local made
    made=$(find "$1" -name 'journal*' -printf '%f ' 2>/dev/null || true)
    [ -z "$made" ] || fail "the journal window made a journal: $made"
}

log "the window on a journal that is not there makes none"
start_journal --journal-file "$journal_file"
journal=$(wait_window "$E2E_TITLE_JOURNAL")
sleep 2 # as long as the window takes to look for results twice
expect_no_journal "$(dirname "$journal_file")"
keys "$journal" ctrl+q
expect_journal_exit_zero
expect_no_journal "$(dirname "$journal_file")"

log "nor does it with the journal switched off in the settings"
mkdir -p "$HOME/.config/Velmora"
printf '[General]\njournal=false\n' >"$HOME/.config/Velmora/Velmora.conf"
start_journal
journal=$(wait_window "$E2E_TITLE_JOURNAL")
sleep 2
keys "$journal" ctrl+q
expect_journal_exit_zero
[ ! -e "$HOME/.local/share/Velmora" ] || expect_no_journal "$HOME/.local/share/Velmora"
rm "$HOME/.config/Velmora/Velmora.conf"

log "a journal of three results"
# An empty journal, made as a finished test makes it; the results are then written into it as
# finished tests keep them.
"$journal_fixture" "$journal_file" 0 || fail "the empty journal was not made"
add_result() # add_result <n> <name> <finished, UTC ms> <E> <N> <L>
{
    local answers times
    answers=$(for i in $(seq 57); do printf '%d' $((i % 2)); done)
    times=$(for i in $(seq 57); do printf '%d,' $((1000 + 10 * i)); done)
    printf '%s\t' "b0b0b0b0-0000-4000-8000-00000000000$1" "$3" 10800 "1$1.12.2026" "$2" "$4" "$5" \
        "$6" 1.0.0 lab-07 "" "" "$answers"
    printf '%s\n' "${times%,}"
}
{
    add_result 1 "Ёлкина Дарья" 1796968800000 9 4 2
    add_result 2 "Жуков Иван" 1797055200000 15 20 8
    add_result 3 "Смирнова Алёна" 1797141600000 14 6 3
} | "$JOURNAL_ROWS" --add "$journal_file" || fail "the fixture was not written"
[ "$(sqlite3 "$journal_file" 'SELECT count(*) FROM sealed_result')" = 3 ] || fail "the fixture was not written"

# A Russian layout beside the Latin one, so that the Cyrillic letters of the search are keys the
# keyboard has: otherwise xdotool lends each one a spare key for a moment, and a program slower
# than that moment (under the sanitizers, say) reads another letter or none.
setxkbmap -layout us,ru
start_journal --journal-file "$journal_file"
journal=$(wait_window "$E2E_TITLE_JOURNAL")
shot journal

log "typing a search: the focus starts in the search field"
keys "$journal" ctrl+f
xdotool type --delay 100 "ЁЛКИН"
log "exporting what the list shows"
keys "$journal" ctrl+t
dialog=$(wait_window "Экспорт в CSV для Excel")
keys "$dialog" ctrl+a
xdotool type --delay 30 "$out/found.csv"
xdotool key Return
wait_unmapped "$dialog"
poll "the CSV" test -s "$out/found.csv"
[ "$(wc -l <"$out/found.csv")" -eq 2 ] || fail "the export is not the header and one result: $(cat "$out/found.csv")"
grep -q '"Ёлкина Дарья"' "$out/found.csv" || fail "the export lacks the result found"

log "clearing the search and moving to the list by Tab"
keys "$journal" ctrl+f ctrl+a BackSpace
# The search field, "с", "по", the group and then the list: the date fields are skipped while off.
xdotool key --delay 100 Tab Tab Tab Tab
log "the oldest result, by Ctrl+End and Space (End alone stays in the row); its report saved by Ctrl+S"
xdotool key --delay 200 ctrl+End space ctrl+s
save_in_dialog "$out/oldest.txt"
printf '%s\r\n' "Ёлкина Дарья" "11.12.2026" "Экстраверсия: 9 (Потенциальный интроверт)" \
    "Нейротизм: 4 (Конкордант)" "Искренность: 2 (Откровенный)" |
    iconv -f UTF-8 -t WINDOWS-1251 >"$out/expected.txt"
cmp "$out/expected.txt" "$out/oldest.txt" || fail "the report of the oldest result is not as expected"

log "Delete, and Нет (the default button) keeps it"
keys "$journal" Delete
question=$(wait_window "$E2E_TITLE_WARNING")
keys "$question" Return
wait_unmapped "$question"
[ "$(sqlite3 "$journal_file" 'SELECT count(*) FROM sealed_result')" = 3 ] || fail "Нет deleted a result"

log "Delete, and Да deletes it"
keys "$journal" Delete
question=$(wait_window "$E2E_TITLE_WARNING")
keys "$question" shift+Tab space # from Нет to Да
wait_unmapped "$question"
gone() { [ "$(sqlite3 "$journal_file" 'SELECT count(*) FROM sealed_result')" = 2 ]; }
poll "the result to be deleted" gone
! journal_rows "$journal_file" 5 | grep -qx 'Ёлкина Дарья' ||
    fail "another result was deleted than the one selected"
shot after-delete

log "F10 opens the Файл menu; its mnemonic Э exports"
before=$(count_program_windows)
keys "$journal" F10
poll "a menu to open by F10" menu_opened_since "$before"
shot menu-by-f10
xdotool key --delay 100 Cyrillic_e
dialog=$(wait_window "Экспорт в CSV для Excel")
keys "$dialog" Escape
wait_unmapped "$dialog"

log "Alt and the Правка menu's mnemonic П, then Н: the search field takes what is typed"
keys "$journal" alt
xdotool key --delay 150 Cyrillic_pe Cyrillic_en
xdotool type --delay 100 "Смирн"
keys "$journal" ctrl+t
dialog=$(wait_window "Экспорт в CSV для Excel")
keys "$dialog" ctrl+a
xdotool type --delay 30 "$out/searched.csv"
xdotool key Return
wait_unmapped "$dialog"
poll "the CSV" test -s "$out/searched.csv"
[ "$(wc -l <"$out/searched.csv")" -eq 2 ] && grep -q '"Смирнова Алёна"' "$out/searched.csv" ||
    fail "the search reached through the menu did not find the one result: $(cat "$out/searched.csv")"

log "the US layout alone: Alt and the key of Ф open Файл, whose Э (the ' key) exports"
setxkbmap -layout us
before=$(count_program_windows)
keys "$journal" alt+a
poll "the Файл menu to open by Alt and the key of Ф" menu_opened_since "$before"
shot menu-by-key-position
xdotool key --delay 100 apostrophe
dialog=$(wait_window "Экспорт в CSV для Excel")
keys "$dialog" Escape
wait_unmapped "$dialog"

log "and Alt and the key of Г open Группы, whose Т (the n key) asks for the current group"
before=$(count_program_windows)
keys "$journal" alt+u
poll "the Группы menu to open by Alt and the key of Г" menu_opened_since "$before"
xdotool key --delay 100 n
dialog=$(wait_window "Текущая группа")
keys "$dialog" Escape
wait_unmapped "$dialog"

log "leaving by Ctrl+Q"
keys "$journal" ctrl+q
expect_journal_exit_zero
# Only the program's own files: the bus keeps a folder of its own there.
left=$(find "$XDG_RUNTIME_DIR" -mindepth 1 -maxdepth 1 -name 'velmora-*' -printf '%f ')
[ -z "$left" ] || fail "velmora left behind in its runtime dir: $left"
log "passed"
