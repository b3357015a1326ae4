#!/usr/bin/env bash
# Each window opens with its frame, title bar included, in the middle of the screen, and the
# About window in the same place each of the three times it is opened. (The results window is
# checked where a whole test reaches it, in full_run.sh.) Qt's own dialogs, the close question
# and the save dialog, open with their frame in the middle of the frame of the window they ask
# for, each time.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_window_places "$1"

start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
expect_centred "$testee" "the testee window"
shot testee

readonly ABOUT_X=$((347 + 47)) ABOUT_Y=$((302 + 12)) # the "О проекте" button
first=""
for opening in 1 2 3; do
    click "$testee" "$ABOUT_X" "$ABOUT_Y"
    about=$(wait_window "$E2E_TITLE_ABOUT")
    expect_centred "$about" "the About window, opening $opening"
    frame=$(frame_of "$about")
    [ -n "$first" ] || first=$frame
    [ "$frame" = "$first" ] || fail "the About window moved from $first to $frame at opening $opening"
    shot "about-$opening"
    keys "$about" Escape
    wait_unmapped "$about"
done

question=$(begin_test "$testee")
expect_centred "$question" "the question window"
shot question

for asking in 1 2; do
    keys "$question" alt+F4
    warning=$(wait_window "$E2E_TITLE_WARNING")
    expect_centred_over "$warning" "$question" "the question window's close question, time $asking"
    shot "question-warning-$asking"
    keys "$warning" Escape
    wait_unmapped "$warning"
done

answer_all "$question" "$(printf 'n%.0s' $(seq 57))"
results=$(wait_window "$E2E_TITLE_RESULTS")
keys "$results" alt+F4
warning=$(wait_window "$E2E_TITLE_WARNING")
expect_centred_over "$warning" "$results" "the results window's close question"
shot results-warning
keys "$warning" Escape
wait_unmapped "$warning"

for opening in 1 2; do
    activate "$results"
    before=$(count_program_windows)
    click "$results" 20 12 # the "Файл" menu
    menu_opened() { [ "$(count_program_windows)" -gt "$before" ]; }
    poll "the Файл menu to open" menu_opened
    xdotool key Down Return # its first item, "Сохранить как текст..."
    dialog=$(wait_window "$E2E_TITLE_SAVE")
    expect_centred_over "$dialog" "$results" "the save dialog, opening $opening"
    shot "save-dialog-$opening"
    keys "$dialog" Escape
    wait_unmapped "$dialog"
done

keys "$results" alt+F4
warning=$(wait_window "$E2E_TITLE_WARNING")
keys "$warning" Return
expect_exit_zero
log "passed"
