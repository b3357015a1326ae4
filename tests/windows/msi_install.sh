#!/usr/bin/env bash
# Installs Velmora's .msi per machine in a fresh Wine prefix, starts the installed program,
# uninstalls it, and checks that nothing of the program is left while the user's journal is.
# Usage: tests/windows/msi_install.sh velmora-VERSION-windows-x64.msi
# Needs wine64 (Debian: /usr/lib/wine/wine64) and msiinfo (msitools). No X server: the
# installer runs with /qn, and Wine's menu builder, Mono and Gecko are switched off.
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ $# -eq 1 ] || {
    echo "usage: $0 FILE.msi" >&2
    exit 2
}
msi=$(realpath -e "$1") || fail "no installer $1"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || fail "$wine is missing (apt-get install wine64)"
command -v msiinfo >/dev/null || fail "msiinfo is missing (apt-get install msitools)"

property() { msiinfo export "$msi" Property | awk -F'\t' -v name="$1" '$1 == name { print $2 }' | tr -d '\r'; }
version=$(property ProductVersion)
product_code=$(property ProductCode)
{ [ -n "$version" ] && [ -n "$product_code" ]; } || fail "$msi has no ProductVersion or ProductCode"
[ "$(property ALLUSERS)" = 1 ] || fail "$msi does not install per machine (ALLUSERS is not 1)"

export WINEPREFIX
WINEPREFIX=$(mktemp -d)
export WINEDEBUG=-all WINEARCH=win64
# No menu entries on this machine's desktop, no Mono or Gecko installers asking for a window.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

run() { "$wine" "$@" 2>/dev/null; }

run wineboot --init
"$wineserver" -w
# The same folder (C:\msi) for installing and uninstalling, as an administrator's share would be.
mkdir "$WINEPREFIX/drive_c/msi"
cp "$msi" "$WINEPREFIX/drive_c/msi/velmora.msi"

drive=$WINEPREFIX/drive_c
install_dir=$drive/Program\ Files/Velmora
unix_path() { realpath -m "$(run winepath -u "$(run cmd /c echo "$1" | tr -d '\r')" | tr -d '\r')"; }
journal_dir=$(unix_path %LOCALAPPDATA%)/Velmora
case $journal_dir in "$drive"/users/*) ;; *) fail "unexpected %LOCALAPPDATA%: $journal_dir" ;; esac

# Install.
status=0
run msiexec /i 'C:\msi\velmora.msi' /qn || status=$?
"$wineserver" -w
[ "$status" -eq 0 ] || fail "msiexec /i exited with $status"
echo "installed $(basename "$msi") ($version)"

[ -f "$install_dir/velmora.exe" ] || fail "no velmora.exe in Program Files\\Velmora"
# Qt's JPEG plugin, without which the About window's picture stays blank.
[ -f "$install_dir/imageformats/qjpeg.dll" ] || fail "no imageformats\\qjpeg.dll in Program Files\\Velmora"
# Every file the package carries is in place.
expected=$(msiinfo export "$msi" File | tail -n +4 | wc -l)
installed=$(find "$install_dir" -type f | wc -l)
[ "$installed" -eq "$expected" ] ||
    fail "the package carries $expected files, Program Files\\Velmora holds $installed"
echo "Program Files\\Velmora: $installed files"

# The all-users Start menu, where Windows puts a per-machine package's entries. Wine's msi
# (8.0) always takes the user's Programs folder for ProgramMenuFolder, ALLUSERS or not, so
# under Wine the entries are looked for there when the all-users menu has none; that the
# product is installed per machine is checked through its registration below.
menu=$drive/ProgramData/Microsoft/Windows/Start\ Menu/Programs
if [ ! -e "$menu/Velmora.lnk" ]; then
    menu=$(unix_path %APPDATA%)/Microsoft/Windows/Start\ Menu/Programs
    echo "note: Wine put the Start menu entries in the user's menu"
fi
main_lnk=$menu/Velmora.lnk
journal_lnk="$menu/Velmora — журнал результатов.lnk"
[ -f "$main_lnk" ] || fail "no Start menu entry Velmora.lnk in $(ls "$menu")"
[ -f "$journal_lnk" ] || fail "no Start menu entry \"Velmora — журнал результатов\": $(ls "$menu")"
# A .lnk holds its arguments and icon path in UTF-16: without the zero bytes, ASCII reads plain.
lnk_has() { tr -d '\0' <"$1" | grep -qaF -- "$2"; }
lnk_has "$journal_lnk" "--journal" || fail "the journal's entry does not pass --journal"
lnk_has "$main_lnk" "--journal" && fail "the main entry passes --journal"
lnk_has "$journal_lnk" "velmora_journal.ico" || fail "the journal's entry lacks its own icon"
lnk_has "$main_lnk" "velmora.ico" || fail "the main entry lacks the program's icon"
echo "Start menu: Velmora, Velmora — журнал результатов"

# Both entries start the program in the user's Documents, which Windows Installer knows as
# PersonalFolder: the save dialog opens in the folder the program started in, and a standard
# account cannot write into Program Files, where a first "Сохранить как" would fail.
shortcut_folders=$(msiinfo export "$msi" Shortcut | tr -d '\r' |
    awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "WkDir") w = i } NR > 3 { print $1 "\t" $w }')
while IFS=$'\t' read -r entry folder; do
    [ "$folder" = PersonalFolder ] ||
        fail "the Start menu entry $entry starts the program in '$folder', not in Documents (PersonalFolder)"
done <<<"$shortcut_folders"
documents=$(run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v Personal |
    tr -d '\r' | sed -n 's/.*REG_SZ *//p')
[ -n "$documents" ] || fail "Wine names no Documents folder for the user"
for lnk in "$main_lnk" "$journal_lnk"; do
    lnk_has "$lnk" "$documents" || fail "$(basename "$lnk") does not start in $documents"
done
echo "the entries start in $documents"

# Registered for the machine (Windows Installer's HKLM product key, with the icon the list of
# installed programs shows), and in that list.
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code"
products=$(run reg query 'HKLM\Software\Classes\Installer\Products' /s | tr -d '\r')
grep -q 'ProductName *REG_SZ *Velmora$' <<<"$products" ||
    fail "Velmora is not registered for the machine (HKLM\\Software\\Classes\\Installer\\Products)"
grep -q 'ProductIcon .*\\velmora\.ico$' <<<"$products" || fail "the product has no icon velmora.ico"
run reg query "$uninstall_key" | grep -q 'DisplayName *REG_SZ *Velmora' ||
    fail "Velmora is not in the list of installed programs ($uninstall_key)"
echo "registered per machine, with its icon"

# The installed program starts.
status=0
output=$(run 'C:\Program Files\Velmora\velmora.exe' --version | tr -d '\r') || status=$?
[ "$status" -eq 0 ] || fail "velmora.exe --version exited with $status"
[ "$output" = "velmora $version" ] || fail "velmora.exe --version printed '$output', not 'velmora $version'"
echo "velmora.exe --version: $output"

# A journal, as the program keeps it for this user.
mkdir -p "$journal_dir"
printf 'SQLite format 3\0' >"$journal_dir/journal.sqlite"

# Uninstall.
status=0
run msiexec /x 'C:\msi\velmora.msi' /qn || status=$?
"$wineserver" -w
[ "$status" -eq 0 ] || fail "msiexec /x exited with $status"

if [ -e "$install_dir" ]; then
    left=$(find "$install_dir" -mindepth 1 | sed "s|^$drive/||")
    [ -z "$left" ] || fail "left in Program Files\\Velmora: $left"
    fail "uninstalling left the empty folder Program Files\\Velmora"
fi
[ ! -e "$main_lnk" ] || fail "Velmora.lnk is still in the Start menu"
[ ! -e "$journal_lnk" ] || fail "the journal's entry is still in the Start menu"
for key in 'HKLM\Software\Velmora\Installer' "$uninstall_key"; do
    if run reg query "$key" >/dev/null; then fail "$key is still in the registry"; fi
done
[ -f "$journal_dir/journal.sqlite" ] || fail "uninstalling removed the user's journal"
echo "uninstalled: no Program Files\\Velmora, nothing in the Start menu, the journal kept"
echo "PASS"
