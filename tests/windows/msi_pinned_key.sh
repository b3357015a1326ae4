#!/usr/bin/env bash
# The journal's key pinned by the .msi, as IT sets up a lab: installed with JOURNAL_KEY, the key is
# in HKEY_LOCAL_MACHINE\Software\Velmora\Velmora, and the installed program goes by it: it refuses
# to give the journal keys of its own, naming the pinned key's fingerprint, the same the Linux
# build gives the journal the key came from. Installed without JOURNAL_KEY, nothing is pinned.
# The pin stays through an uninstall; --unpin-journal-key takes it away.
# Usage: tests/windows/msi_pinned_key.sh velmora-VERSION-windows-x64.msi <Linux build folder>
# Needs wine64, msitools. No X server: the installer runs with /qn.
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ $# -eq 2 ] || {
    echo "usage: $0 FILE.msi LINUX_BUILD" >&2
    exit 2
}
msi=$(realpath -e "$1") || fail "no installer $1"
linux=$(realpath -e "$2/velmora") || fail "no Linux build of velmora in $2"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || fail "$wine is missing (apt-get install wine64)"

export WINEPREFIX
WINEPREFIX=$(mktemp -d)
work=$(mktemp -d)
export WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT

run() { "$wine" "$@" 2>/dev/null; }
# The pinned value as the registry holds it, or nothing.
pinned() {
    run reg query 'HKLM\Software\Velmora\Velmora' /v journalKey | tr -d '\r' |
        sed -n 's/^ *journalKey *REG_SZ *//p'
}

# The psychologist's journal, protected on the Linux build: its key and fingerprint, as IT gets them.
printf 'Lilac-over-river-1987\n' >"$work/password.txt"
QT_QPA_PLATFORM=offscreen "$linux" --protect-journal --journal-file "$work/journal.sqlite" \
    --password-file "$work/password.txt" >/dev/null 2>"$work/protect.txt" ||
    fail "the Linux build did not protect the journal: $(cat "$work/protect.txt")"
key=$(sed -n 's/^Открытый ключ журнала: \([A-Za-z0-9_-]*\)\..*/\1/p' "$work/protect.txt")
fingerprint=$(sed -n 's/^Отпечаток ключа журнала: \([0-9 ]*\)\..*/\1/p' "$work/protect.txt")
[ ${#key} -eq 43 ] || fail "no public key in the output of --protect-journal: $(cat "$work/protect.txt")"
[ -n "$fingerprint" ] || fail "no fingerprint in the output of --protect-journal"

run wineboot --init
"$wineserver" -w
mkdir "$WINEPREFIX/drive_c/msi"
cp "$msi" "$WINEPREFIX/drive_c/msi/velmora.msi"
printf 'Lilac-over-river-1987\r\n' >"$WINEPREFIX/drive_c/msi/password.txt"
exe='C:\Program Files\Velmora\velmora.exe'

# Without JOURNAL_KEY nothing is pinned, and the program says so.
status=0
run msiexec /i 'C:\msi\velmora.msi' /qn || status=$?
"$wineserver" -w
[ "$status" -eq 0 ] || fail "msiexec /i without JOURNAL_KEY exited with $status"
[ -z "$(pinned)" ] || fail "installed without JOURNAL_KEY, the registry pins '$(pinned)'"
run msiexec /x 'C:\msi\velmora.msi' /qn
"$wineserver" -w
echo "without JOURNAL_KEY: nothing pinned"

status=0
run msiexec /i 'C:\msi\velmora.msi' /qn "JOURNAL_KEY=$key" || status=$?
"$wineserver" -w
[ "$status" -eq 0 ] || fail "msiexec /i JOURNAL_KEY=… exited with $status"
[ "$(pinned)" = "$key" ] || fail "HKLM\\Software\\Velmora\\Velmora journalKey is '$(pinned)', not '$key'"
echo "JOURNAL_KEY in HKLM\\Software\\Velmora\\Velmora: $key"

# The installed program reads the pin: it will not give a journal keys of its own, and names the
# pinned key by the fingerprint the psychologist's journal has.
status=0
said=$("$wine" "$exe" --protect-journal --journal-file 'C:\msi\other.sqlite' \
    --password-file 'C:\msi\password.txt' 2>&1 >/dev/null | tr -d '\r') || status=$?
[ "$status" -eq 1 ] || fail "--protect-journal under the pin exited with $status: $said"
grep -qF "отпечаток $fingerprint" <<<"$said" ||
    fail "the refusal does not name the pinned key's fingerprint $fingerprint: $said"
[ ! -e "$WINEPREFIX/drive_c/msi/other.sqlite-keys" ] || fail "keys were made under the pin"
echo "the program goes by the pin: $fingerprint"

# Uninstalling leaves the pin; the administrator's command takes it away.
run msiexec /x 'C:\msi\velmora.msi' /qn
"$wineserver" -w
[ "$(pinned)" = "$key" ] || fail "uninstalling took the pin away"
run msiexec /i 'C:\msi\velmora.msi' /qn
"$wineserver" -w
[ "$(pinned)" = "$key" ] || fail "installing anew without JOURNAL_KEY took the pin away"
status=0
said=$("$wine" "$exe" --unpin-journal-key 2>&1 | tr -d '\r') || status=$?
[ "$status" -eq 0 ] || fail "--unpin-journal-key exited with $status: $said"
grep -qF "$fingerprint" <<<"$said" || fail "--unpin-journal-key does not name the key it took away: $said"
[ -z "$(pinned)" ] || fail "after --unpin-journal-key the registry still pins '$(pinned)'"
echo "uninstalled and installed again: the pin stayed; --unpin-journal-key took it away"
echo "PASS"
