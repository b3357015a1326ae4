#!/usr/bin/env bash
# Where the save dialog opens when the program is started from the Start menu entry the .msi
# installs: in the user's Documents, which a standard account can write, not in
# Program Files\Velmora. The entry is started as Explorer starts it (start.exe, which follows
# the .lnk and its working folder), a test is taken, and the report is saved under a bare file
# name, which the dialog puts in the folder it opened in.
#
# Then Windows' own dialog, which takes only a file's name from the program and stays in the
# folder it was given: after a save refused in a read-only folder, the dialog opened again
# proposes the same file there, and accepting it is refused again; the report saved into
# Documents\sub\x1, the dialog opened again proposes that file in that folder, so that accepting
# it asks whether to replace it and writes nothing in Documents. The next run's dialog opens in sub, the folder saved into last, with the testee's
# name, and the settings keep that folder alone, not the file's name.
#
# Usage: msi_save_folder.sh velmora-VERSION-windows-x64.msi
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
msi=$(realpath -e "$1") || { echo "no installer $1" >&2; exit 1; }
win_begin win_msi_save_folder "$msi"
# Wine's menu builder would put the entries on this machine's desktop.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;$WINEDLLOVERRIDES"

log "installing $(basename "$msi")"
"$WINE" msiexec /i "$(win_path "$msi")" /qn >>"$E2E_TMP/velmora.log" 2>&1 || fail "msiexec /i failed"
"$WINESERVER" -w
# Wine (8.0) puts a per-machine package's entries in the user's Start menu (msi_install.sh).
entry=$(find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/Velmora.lnk' -print -quit)
[ -n "$entry" ] || fail "the installer made no Start menu entry Velmora.lnk"
documents=$(find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -name Documents -print -quit)
[ -d "$documents" ] || fail "the user has no Documents folder"

# c_path <unix path under the prefix's drive C:>: the same file as Windows names it.
c_path()
{
    local inside=${1#"$WINEPREFIX/drive_c"}
    printf 'C:%s\n' "${inside//\//\\}"
}

# take_test: starts the program from its Start menu entry and answers every item; $results is
# then the results window.
printf '#!/bin/sh\nexec "%s" start /wait /unix "%s"\n' "$WINE" "$entry" >"$VELMORA"
take_test()
{
    start_velmora
    local testee question
    testee=$(wait_window "$E2E_TITLE_MAIN")
    question=$(begin_test "$testee")
    answer_all "$question" "$(printf 'n%.0s' $(seq 57))"
    results=$(wait_window "$E2E_TITLE_RESULTS")
}

# open_save_dialog <results window>: "Сохранить как текст..." from its Файл menu; prints the
# dialog's id.
open_save_dialog()
{
    local results=$1 before
    activate "$results"
    before=$(count_program_windows)
    click "$results" 20 12 # the "Файл" menu
    poll "the Файл menu to open" menu_opened_since "$before"
    xdotool key Down Return # its first item, "Сохранить как текст..."
    wait_window "$E2E_TITLE_SAVE"
}

take_test
log "saving the report under a bare file name"
dialog=$(open_save_dialog "$results")
shot save-dialog
keys "$dialog" End shift+Home
xdotool type --delay 30 "velmora-first-save.txt"
xdotool key Return
wait_unmapped "$dialog"
saved() { find "$WINEPREFIX/drive_c" -name velmora-first-save.txt -print -quit; }
report_saved() { [ -n "$(saved)" ]; }
poll "the report file" report_saved
where=$(dirname "$(saved)")
[ "$where" = "$documents" ] ||
    fail "the save dialog opened in ${where#"$WINEPREFIX/"}, not in ${documents#"$WINEPREFIX/"}"
log "the save dialog opened in ${documents#"$WINEPREFIX/"}"

log "a save into a read-only folder fails; opened again, the dialog proposes the same file there"
locked=$documents/locked
make_read_only_folder "$locked"
dialog=$(open_save_dialog "$results")
keys "$dialog" End shift+Home
xdotool type --delay 30 "$(c_path "$locked/x2")"
xdotool key Return
wait_unmapped "$dialog"
refusal=$(wait_window Velmora) # the error box
shot save-refused
keys "$refusal" Return
wait_unmapped "$refusal"
dialog=$(open_save_dialog "$results")
shot save-dialog-after-refusal
keys "$dialog" Return
refused_or_written() { [ -n "$(visible_windows Velmora)" ] || [ -e "$documents/x2.txt" ]; }
poll "the same file to be refused again" refused_or_written
[ ! -e "$documents/x2.txt" ] ||
    fail "the dialog wrote x2.txt in Documents: it had forgotten the read-only folder of the file chosen last"
refusal=$(wait_window Velmora)
keys "$refusal" Return
wait_unmapped "$refusal"

sub=$documents/sub
mkdir "$sub"
log "saving the report into $(c_path "$sub")\\x1"
dialog=$(open_save_dialog "$results")
keys "$dialog" End shift+Home
xdotool type --delay 30 "$(c_path "$sub/x1")"
xdotool key Return
wait_unmapped "$dialog"
poll "the report in sub" test -s "$sub/x1.txt"
cmp "$sub/x1.txt" "$documents/velmora-first-save.txt" || fail "x1.txt is not the report"

log "opened again, the dialog proposes sub\\x1.txt: accepting it asks to replace it"
touch -d '2001-01-01 00:00' "$sub/x1.txt"
dialog=$(open_save_dialog "$results")
shot save-dialog-again
before=$(count_program_windows)
keys "$dialog" Return
asked_or_written() { [ "$(count_program_windows)" -gt "$before" ] || [ -e "$documents/x1.txt" ]; }
poll "the question whether to replace x1.txt" asked_or_written
[ ! -e "$documents/x1.txt" ] ||
    fail "the dialog wrote a new x1.txt in Documents without a question: it had forgotten sub, the folder of the file chosen last"
sleep 0.5 # the question's window drawn
shot replace-question
keys "$(xdotool getactivewindow)" Return # its default button, "Да"
wait_unmapped "$dialog"
rewritten() { [ "$(stat -c %Y "$sub/x1.txt")" -gt "$(date -d '2001-01-02' +%s)" ]; }
poll "x1.txt to be written again" rewritten
cmp "$sub/x1.txt" "$documents/velmora-first-save.txt" || fail "x1.txt is not the report"
[ ! -e "$documents/x1.txt" ] || fail "a new x1.txt in Documents"

keys "$results" alt+F4
expect_exit_zero

log "the settings keep the folder saved into last, without the file's name"
kept=$("$WINE" reg query 'HKEY_CURRENT_USER\Software\Velmora\Velmora' /v reportFolder 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *reportFolder *REG_SZ *//p')
log "reportFolder: $kept"
[ -n "$kept" ] || fail "no reportFolder in the program's settings"
case $kept in
*x1*) fail "the settings keep the file's name: $kept" ;;
*/sub | *\\sub) ;;
*) fail "the settings keep $kept, not the folder sub" ;;
esac

log "the next run's save dialog opens in sub, with the testee's name"
take_test
dialog=$(open_save_dialog "$results")
shot save-dialog-next-run
keys "$dialog" Return
wait_unmapped "$dialog"
poll "the report under the testee's name" test -s "$sub/$TESTEE_NAME.txt"
[ ! -e "$documents/$TESTEE_NAME.txt" ] || fail "the next run saved into Documents, not into sub"
keys "$results" alt+F4
expect_exit_zero
log "passed"
echo "PASS: win_msi_save_folder"
