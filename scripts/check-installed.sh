#!/usr/bin/env bash
# Part of scripts/check-package.sh: starts the installed program and its journal window on an
# X server of their own, and checks that each launcher's StartupWMClass names its window.
# Usage: scripts/check-installed.sh /usr/bin/velmora
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$root/tests/e2e/lib.sh"
e2e_begin check_package "$1"
end_journal_on_exit

readonly APP_ID=org.velmora.Velmora
readonly JOURNAL_ID=org.velmora.Velmora.Journal
desktop_key() { sed -n "s/^$2=//p" "$1" | head -n 1; }

start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
shot testee
# Docks group the window under the launcher by this class.
wm_class=$(xprop -id "$testee" WM_CLASS)
wanted=$(desktop_key "/usr/share/applications/$APP_ID.desktop" StartupWMClass)
grep -q "\"$wanted\"" <<<"$wm_class" ||
    fail "StartupWMClass=$wanted does not match the window's $wm_class"
log "closing the testee window"
keys "$testee" alt+F4
expect_exit_zero

# The journal's launcher finds its own window by the class it names.
start_journal
journal=$(wait_window "$E2E_TITLE_JOURNAL")
wm_class=$(xprop -id "$journal" WM_CLASS)
wanted=$(desktop_key "/usr/share/applications/$JOURNAL_ID.desktop" StartupWMClass)
grep -q "\"$wanted\"" <<<"$wm_class" ||
    fail "StartupWMClass=$wanted does not match the journal window's $wm_class"
keys "$journal" ctrl+q
expect_journal_exit_zero
log "passed"
