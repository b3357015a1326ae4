#!/usr/bin/env bash
# Buttons and menu commands pressed through the accessibility bus, as Orca presses them: each
# press returns at once, even where it opens a modal window, and that window is then up, modal,
# and keeps the window below it from taking input.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_screen_reader "$1"

enable_accessibility
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")

# The testee window's "Выход из теста" would end the program if the window took the click.
readonly EXIT_X=$((240 + 47)) EXIT_Y=$((302 + 12))

for opening in 1 2; do
    log "pressing О проекте through the accessibility bus ($opening)"
    screen_reader press "push button" "О проекте" || fail "the press on О проекте did not return"
    about=$(wait_window "$E2E_TITLE_ABOUT")
    poll "the About window to be modal over the testee window" is_modal_over "$about" "$testee"
    shot "about-$opening"
    click "$testee" "$EXIT_X" "$EXIT_Y"
    sleep 1
    expect_running
    is_viewable "$about" || fail "the About window closed when the testee window was clicked"
    keys "$about" Escape
    wait_unmapped "$about"
done

question=$(begin_test "$testee")
log "answering every item Да through the accessibility bus"
for ((i = 1; i <= 57; i++)); do
    # The window takes no answer within the double-click interval after the item changed.
    sleep "$ANSWER_PAUSE"
    screen_reader press "push button" "Да" >/dev/null || fail "answer $i did not go through"
done
wait_unmapped "$question"
results=$(wait_window "$E2E_TITLE_RESULTS")

log "pressing Выход through the accessibility bus, answering Нет"
screen_reader press "menu item" "Выход" || fail "the press on Выход did not return"
warning=$(wait_window "$E2E_TITLE_WARNING")
poll "the close question to be modal over the results" is_modal_over "$warning" "$results"
shot warning
keys "$warning" Escape
wait_unmapped "$warning"
expect_running

log "pressing Сохранить как текст... through the accessibility bus"
screen_reader press "menu item" "Сохранить как текст..." || fail "the press on the save command did not return"
dialog=$(wait_window "$E2E_TITLE_SAVE")
poll "the save dialog to be modal over the results" is_modal_over "$dialog" "$results"
report="$E2E_TMP/screen-reader-report.txt"
save_in_dialog "$report"

log "pressing Выход once saved ends the program"
screen_reader press "menu item" "Выход" || fail "the press on Выход did not return"
expect_exit_zero
log "passed"
