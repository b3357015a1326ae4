#!/usr/bin/env bash
# Each window opens with its frame, title bar included, in the middle of the screen, and the
# About window in the same place each of the three times it is opened. (The results window is
# checked where a whole test reaches it, in full_run.sh.)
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

keys "$question" alt+F4
warning=$(wait_window "$E2E_TITLE_WARNING")
keys "$warning" Return
expect_exit_zero
log "passed"
