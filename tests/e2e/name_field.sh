#!/usr/bin/env bash
# The name field on a real X server with a US layout, typed by physical keys: Caps Lock
# capitalises every Russian letter, the ones on punctuation keys too, and Shift inverts it; Esc
# is refused with "Только русские буквы". The field and the status line are read as a screen
# reader reads them.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_name_field "$1"

enable_accessibility
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")

field_text() { screen_reader text "text" "Фамилия Имя Отчество"; }
status_line() { screen_reader description "status bar" "Строка состояния"; }

log "typing with Caps Lock on, then with Caps Lock and Shift"
# ;→Ж e→У r→К j→О d→В, then Shift+; Shift+e Shift+r → ж у к.
keys "$testee" Caps_Lock semicolon e r j d space shift+semicolon shift+e shift+r Caps_Lock
name=$(field_text)
[ "$name" = "ЖУКОВ жук" ] || fail "the field holds \"$name\", not \"ЖУКОВ жук\""
[ -z "$(status_line)" ] || fail "letters were refused: $(status_line)"
shot caps-lock

log "Esc is refused"
keys "$testee" Escape
status=$(status_line)
[ "$status" = "Только русские буквы" ] || fail "after Esc the status line says \"$status\""
[ "$(field_text)" = "ЖУКОВ жук" ] || fail "Esc changed the field to \"$(field_text)\""
is_viewable "$testee" || fail "Esc closed the testee window"
shot escape

log "closing the testee window ends the program"
keys "$testee" alt+F4
expect_exit_zero
log "passed"
