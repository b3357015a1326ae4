#!/usr/bin/env bash
# A class tested together: the current group is set in the journal window by the keyboard, a
# test is taken beside it, and its result is kept in that group. The window's group filter lists
# it under the group and not among the results in none, and its printed page names the group.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_journal_group "$1"
end_journal_on_exit
command -v pdftotext >/dev/null || fail "pdftotext is missing: scripts/setup.sh installs it"
out="$E2E_TMP/out"
mkdir "$out"
journal_file=$(journal_path)

start_journal
journal=$(wait_window "$E2E_TITLE_JOURNAL")
xdotool windowsize "$journal" 1270 300 windowmove "$journal" 0 0

log "Группы › Текущая группа…, by its mnemonics: the class's name, its spaces dropped"
# The item's letter only once the menu is open: a slow start (the sanitizers) would lose it.
# The keys that carry Г and Т on a Russian keyboard, pressed with the Latin layout on: a Cyrillic
# letter the layout lacks would be bound to a spare key for a moment, which a loaded machine
# may read after it is unbound again.
open_menu_by_keys "$journal" u
xdotool key n
dialog=$(wait_window "Текущая группа")
shot current-group
# A Russian layout beside the Latin one while the name is typed, so that its Cyrillic letter is
# a key the keyboard has; the Latin one alone again for the test's name, typed by key position.
setxkbmap -layout us,ru
xdotool type --delay 100 "  7Б  "
setxkbmap -layout us
xdotool key Return
wait_unmapped "$dialog"
settings="$HOME/.config/Velmora/Velmora.conf"
poll "the current group in the settings" grep -q '^group=' "$settings"

log "a test taken beside the window receives the group"
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
question=$(begin_test "$testee")
answer_all "$question" "$(printf 'y%.0s' $(seq 57))"
results=$(wait_window "$E2E_TITLE_RESULTS")
[ "$(journal_rows "$journal_file" 5,12 | tr '\t' '|')" = "$TESTEE_NAME|7Б" ] ||
    fail "the result is not in the group: $(journal_rows "$journal_file" 5,12)"

# export_listed FILE: the list the window shows now, exported as CSV for Excel.
export_listed()
{
    keys "$journal" ctrl+t
    local dialog
    dialog=$(wait_window "Экспорт в CSV для Excel")
    keys "$dialog" ctrl+a
    xdotool type --delay 30 "$1"
    xdotool key Return
    wait_unmapped "$dialog"
    poll "the CSV $1" test -s "$1"
}

log "the group filter: no result in none, the one result in 7Б"
# From the search field, "с" and "по" to the group: "Все группы", "Без группы", then the groups.
keys "$journal" ctrl+f
xdotool key --delay 100 Tab Tab Tab Down
sleep 1
export_listed "$out/none.csv"
[ "$(wc -l <"$out/none.csv")" -eq 1 ] || fail "results in no group are listed: $(cat "$out/none.csv")"
keys "$journal" ctrl+f
xdotool key --delay 100 Tab Tab Tab Down
sleep 1
export_listed "$out/group.csv"
[ "$(wc -l <"$out/group.csv")" -eq 2 ] || fail "the group does not list one result: $(cat "$out/group.csv")"
grep -qF "\"$TESTEE_NAME\"" "$out/group.csv" || fail "the group lists another result: $(cat "$out/group.csv")"

log "its page, saved as PDF from the list, names the group"
keys "$journal" ctrl+f
xdotool key --delay 200 Tab Tab Tab Tab ctrl+Home space ctrl+shift+p
dialog=$(wait_window "Сохранить как PDF")
keys "$dialog" ctrl+a
xdotool type --delay 30 "$out/result.pdf"
xdotool key Return
wait_unmapped "$dialog"
poll "the PDF" test -s "$out/result.pdf"
text=$(pdftotext -layout "$out/result.pdf" -)
for expected in "$TESTEE_NAME" "Группа: 7Б"; do
    grep -qF "$expected" <<<"$text" || fail "the PDF does not say \"$expected\": $text"
done
shot journal-group

log "closing both: each ends by itself with 0"
keys "$journal" ctrl+q
expect_journal_exit_zero
keys "$results" alt+F4
warning=$(wait_window "$E2E_TITLE_WARNING") # the report was not saved: Да closes all the same
keys "$warning" Return
expect_exit_zero
log "passed"
