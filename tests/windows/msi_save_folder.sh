#!/usr/bin/env bash
# Where the save dialog opens when the program is started from the Start menu entry the .msi
# installs: in the user's Documents, which a standard account can write, not in
# Program Files\Velmora. The entry is started as Explorer starts it (start.exe, which follows
# the .lnk and its working folder), a test is taken, and the report is saved under a bare file
# name, which the dialog puts in the folder it opened in.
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

printf '#!/bin/sh\nexec "%s" start /wait /unix "%s"\n' "$WINE" "$entry" >"$VELMORA"
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
question=$(begin_test "$testee")
answer_all "$question" "$(printf 'n%.0s' $(seq 57))"
results=$(wait_window "$E2E_TITLE_RESULTS")

log "saving the report under a bare file name"
activate "$results"
before=$(count_program_windows)
click "$results" 20 12 # the "Файл" menu
menu_opened() { [ "$(count_program_windows)" -gt "$before" ]; }
poll "the Файл menu to open" menu_opened
xdotool key Down Return # its first item, "Сохранить как текст..."
dialog=$(wait_window "$E2E_TITLE_SAVE")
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

keys "$results" alt+F4
expect_exit_zero
log "passed"
echo "PASS: win_msi_save_folder"
