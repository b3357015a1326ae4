# shellcheck shell=bash
# Shared helpers for the tests of the Windows build, run under Wine on Linux: each test sources
# this file, calls win_begin and then drives velmora.exe on its own Xvfb + openbox desktop with
# xdotool, as the end-to-end tests drive the Linux build (tests/e2e/lib.sh, sourced here, gives
# the display, the session bus, the window helpers and the check that nothing is left running).
#
# Each test runs in a Wine prefix of its own, under the test's temporary folder: a copy of
# WIN_BASE_PREFIX when that is set (scripts/test-windows.sh makes one per run, which is much
# quicker than a new prefix per test), else one made for the test alone. Wine's server and every
# Windows process of the prefix are ended when the test ends, whatever way it leaves.
#
# Wine has no Arial: the prefix maps Arial to Liberation Sans. The user's short date format is
# set to the Russian one (dd.MM.yyyy), so that a report's date line can be told in advance.

# Wine is slower than the Linux build to start and to draw.
E2E_DEADLINE=${E2E_DEADLINE:-60}

# shellcheck source=../e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

readonly WINE=${WINE:-/usr/lib/wine/wine64}
readonly WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
readonly WIN_SHORT_DATE="dd.MM.yyyy"
# Wine's first start of a prefix is slow (tens of seconds on a loaded machine).
WIN_BOOT_DEADLINE=${WIN_BOOT_DEADLINE:-240}

WIN_EXE=""

# win_make_prefix <folder>: a new Wine prefix there, with the fonts and settings the tests need.
# Needs no display. Used by scripts/test-windows.sh once per run and by win_begin otherwise.
win_make_prefix()
{
    local prefix=$1
    mkdir -p "$prefix"
    (
        export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
        unset WAYLAND_DISPLAY
        timeout "$WIN_BOOT_DEADLINE" "$WINE" wineboot -i >"$prefix.boot.log" 2>&1 ||
            { cat "$prefix.boot.log" >&2; echo "wineboot failed in $prefix" >&2; exit 1; }
        "$WINE" reg add 'HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements' \
            /v Arial /t REG_SZ /d "Liberation Sans" /f >/dev/null 2>&1 &&
            "$WINE" reg add 'HKEY_CURRENT_USER\Control Panel\International' \
                /v sShortDate /t REG_SZ /d "$WIN_SHORT_DATE" /f >/dev/null 2>&1 &&
            # A crash ends the program, as with no debugger installed on Windows, instead of
            # holding it in Wine's debugger until the test's deadline.
            "$WINE" reg delete 'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
                /v Debugger /f >/dev/null 2>&1 ||
            { echo "could not write the registry of $prefix" >&2; exit 1; }
        # Writes the registry out and ends the prefix's server, so that the folder can be copied.
        timeout "$WIN_BOOT_DEADLINE" "$WINESERVER" -w
        cp /usr/share/fonts/truetype/liberation2/*.ttf "$prefix/drive_c/windows/Fonts/"
        # Wine links the user's Desktop, Documents... to the Linux home: folders of their own
        # instead, so that nothing a test does reaches outside its prefix.
        local link
        for link in "$prefix"/drive_c/users/*/*; do
            [ -L "$link" ] || continue
            rm "$link" && mkdir "$link"
        done
    ) || return 1
    rm -f "$prefix.boot.log"
}

# win_path <unix path>: the same file as a Windows path, through Wine's drive Z: (the root).
win_path() { printf 'Z:%s\n' "${1//\//\\}"; }

# win_begin <test name> <path to velmora.exe>: what e2e_begin does, in a prefix of the test's
# own; afterwards $VELMORA runs the Windows program under Wine, and the e2e helpers
# (start_velmora, second_start_exits_zero, expect_exit_zero...) work on it as they are.
win_begin()
{
    local name=$1 exe=$2 tool
    [ -f "$exe" ] || { echo "no such file: $exe" >&2; exit 1; }
    for tool in "$WINE" "$WINESERVER"; do
        [ -x "$tool" ] || { echo "$tool is missing: scripts/setup.sh installs wine64" >&2; exit 1; }
    done
    for tool in setxkbmap sqlite3 cmp; do
        command -v "$tool" >/dev/null ||
            { echo "$tool is missing: scripts/setup.sh installs it" >&2; exit 1; }
    done
    # The e2e lib checks that the program is executable; the wrapper made below is.
    e2e_begin "$name" "$WINE"
    WIN_EXE=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")

    # Wine hands the environment on to Windows programs: Qt must pick its Windows platform.
    unset QT_QPA_PLATFORM
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$E2E_TMP/prefix"
    if [ -n "${WIN_BASE_PREFIX:-}" ]; then
        cp -a "$WIN_BASE_PREFIX" "$WINEPREFIX" || fail "could not copy the Wine prefix $WIN_BASE_PREFIX"
    else
        log "making a Wine prefix"
        DISPLAY='' win_make_prefix "$WINEPREFIX" || fail "could not make a Wine prefix"
    fi
    trap win_cleanup EXIT
    setxkbmap -layout us || fail "could not set the us keyboard layout"

    VELMORA="$E2E_TMP/velmora"
    printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$WINE" "$WIN_EXE" >"$VELMORA"
    chmod +x "$VELMORA"
    log "Wine prefix $WINEPREFIX, program $WIN_EXE"
}

# Ends every Windows process of the prefix and Wine's server before the display goes.
win_cleanup()
{
    local status=$?
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        timeout 20 "$WINESERVER" -k 2>/dev/null || true
        timeout 20 "$WINESERVER" -w 2>/dev/null || true
    fi
    # e2e_cleanup takes the test's status from $?; set -e must not end the shell on it first.
    set +e
    (exit "$status")
    e2e_cleanup
}

# Every mapped window of the program: Wine names their class after the executable.
count_program_windows() { xdotool search --onlyvisible --class '^velmora\.exe$' 2>/dev/null | grep -c . || true; }

# Where the Windows program keeps its journal when given none: in the user's AppData.
win_journal_path()
{
    find "$WINEPREFIX/drive_c/users" -path '*/AppData/*' -name journal.sqlite -print -quit
}

# The date line of a report written now: the prefix's short date format.
today() { date "+%d.%m.%Y"; }

# use_linux_build <folder>: the Linux build the Windows one is compared with.
LINUX_BUILD=""
use_linux_build()
{
    LINUX_BUILD=$1
    [ -x "$LINUX_BUILD/velmora" ] || fail "no Linux build of velmora in '$LINUX_BUILD'"
}

# linux_velmora <arguments...>: the Linux build's velmora, with no display of its own.
linux_velmora() { QT_QPA_PLATFORM=offscreen "$LINUX_BUILD/velmora" "$@"; }

# win_wait_for_keyboard <testee window>: returns once the program has the keyboard, which is
# some time after the window manager has made its window active: Wine hands the focus over
# through the program's own message loop, and keys pressed in between are lost (under load, the
# name's first letter). The name field's caret blinks once the program has the keyboard.
win_wait_for_keyboard()
{
    local window=$1 WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The left end of the name field (17,88 in the 448-wide window, 22 high), at the window's scale.
    local crop="$((40 * WIDTH / 448))x$((22 * WIDTH / 448))+$((17 * WIDTH / 448))+$((88 * WIDTH / 448))"
    field_digest() { import -window "$window" -crop "$crop" +repage rgb:- 2>/dev/null | md5sum; }
    local first end=$((SECONDS + E2E_DEADLINE))
    first=$(field_digest)
    until [ "$(field_digest)" != "$first" ]; do
        [ "$SECONDS" -lt "$end" ] || fail "the name field's caret never blinked: the program has no keyboard"
        sleep 0.1
    done
}

# begin_test, as the Linux tests' (tests/e2e/lib.sh), once the program has the keyboard.
eval "$(declare -f begin_test | sed '1s/^begin_test/e2e_begin_test/')"
begin_test()
{
    activate "$1"
    win_wait_for_keyboard "$1"
    e2e_begin_test "$1"
}

# win_save_in_dialog <unix path>: in the open save dialog (Windows' own, Wine's comdlg32 here),
# types the file's full Windows path in the file name field and confirms; returns once the
# dialog has gone and the file is there.
win_save_in_dialog()
{
    local report=$1 dialog
    dialog=$(wait_window "$E2E_TITLE_SAVE")
    shot save-dialog
    # The file name field has the focus, with the proposed name in it; Ctrl+A is not "select
    # all" in every Windows edit field, End and Shift+Home are.
    keys "$dialog" End shift+Home
    xdotool type --delay 30 "$(win_path "$report")"
    xdotool key Return
    wait_unmapped "$dialog"
    poll "the report file" test -s "$report"
}

# win_close <window> <what it is>: Alt+F4 into the window until it goes away. A window Wine has
# only just mapped may not take the focus yet, so the keys go again if it stays.
win_close()
{
    local window=$1 what=$2 try
    for try in 1 2 3; do
        keys "$window" alt+F4
        local end=$((SECONDS + 5))
        while [ "$SECONDS" -lt "$end" ]; do
            is_viewable "$window" || return 0
            sleep 0.2
        done
        log "$what is still there after Alt+F4 (try $try)"
    done
    fail "$what did not close on Alt+F4"
}
