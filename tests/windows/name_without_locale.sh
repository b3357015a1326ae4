#!/usr/bin/env bash
# The name field under a locale the system lacks: Wine started with LANG=ru_RU.UTF-8 where no
# such locale is installed can neither give a Cyrillic key its character nor find its place on
# the keyboard, so the program cannot read the letter. It must still refuse it aloud: the status
# bar says "Только русские буквы" (drawn text where it was empty).
#
# Usage: name_without_locale.sh <velmora.exe>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
readonly MISSING_LOCALE=ru_RU.UTF-8
win_begin win_name_without_locale "$1"
if locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
    log "$MISSING_LOCALE is installed here: nothing to check"
    echo "PASS: win_name_without_locale (skipped)"
    exit 0
fi
# Wine reads the X keyboard map as the program starts: set before it.
setxkbmap -layout ru || fail "could not set the ru keyboard layout"
# Only the program is started under the missing locale; the tests' own tools keep theirs.
printf '#!/bin/sh\nLANG=%s exec "%s" "%s" "$@"\n' "$MISSING_LOCALE" "$WINE" "$WIN_EXE" >"$VELMORA"

start_velmora
# Wine names the window in the locale's encoding too (WM_NAME, here "????"), which xdotool's
# search by name reads: the window is found by the program's class instead.
program_window() { xdotool search --onlyvisible --class '^velmora\.exe$' 2>/dev/null | head -n 1; }
window_shown() { [ -n "$(program_window)" ]; }
poll "the testee window" window_shown
testee=$(program_window)
# The status bar: the client area's last 19 of 358 rows, left of the size grip's place.
status_colours() { import -window "$testee" -crop 400x15+2+341 +repage -format %k info: 2>/dev/null || echo 0; }
drawn() { [ "$(status_colours)" -ge 1 ]; }
poll "the testee window to be drawn" drawn
empty=$(status_colours)
log "the status bar before typing: $empty colours"

activate "$testee"
win_wait_for_keyboard "$testee"
keys "$testee" Cyrillic_zhe
status_shows_text() { [ "$(status_colours)" -gt "$empty" ]; }
poll "the status bar to refuse the letter" status_shows_text
shot refused
log "the status bar after Ж: $(status_colours) colours"
log "passed"
echo "PASS: win_name_without_locale"
