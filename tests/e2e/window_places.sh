#!/usr/bin/env bash
# Each window opens with its frame, title bar included, in the middle of the screen, and the
# About window in the same place each of the three times it is opened. (The results window is
# checked where a whole test reaches it, in full_run.sh.) Qt's own dialogs, the close question
# and the save dialog, open with their frame in the middle of the frame of the window they ask
# for, each time.
# Then the journal window and its group page on the laptops' screens, each with a taskbar of 40
# pixels, at 100 %, 125 % and 200 %: both open with their frames within the work area, the
# journal window in its middle, and every button of theirs whole inside them.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_window_places "$1"
journal_fixture=$2
[ -x "$journal_fixture" ] || fail "usage: window_places.sh VELMORA JOURNAL_FIXTURE"
command -v sqlite3 >/dev/null || fail "sqlite3 is missing: scripts/setup.sh installs it"
end_journal_on_exit
with_accessibility_bus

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

# Two classes of thirty, in groups 7А and 7Б.
journal_file="$E2E_TMP/journal/journal.sqlite"
mkdir -p "$(dirname "$journal_file")"
names=()
for i in $(seq -w 1 60); do names+=("Константинопольская-Щедрина Александра $i"); done
"$journal_fixture" --group '7Б:0-59/2' --group '7А:1-59/2' "$journal_file" 60 "${names[@]}" ||
    fail "the journal was not made"
readonly GROUP_PAGE_TITLE="Результаты из списка журнала — Velmora"

# screen, scale
for row in "1366x768 1" "1366x768 1.25" "1366x768 2" "1280x720 1" "1280x720 1.25" "1280x720 2"; do
    read -r screen scale <<<"$row"
    change_desktop "$screen" 40
    # As the journal window opens the first time on this computer.
    rm -f "$HOME/.config/Velmora/Velmora.conf"
    QT_SCALE_FACTOR=$scale start_journal --journal-file "$journal_file"
    journal=$(wait_window "$E2E_TITLE_JOURNAL")
    expect_within_work_area "$journal" "the journal window on $screen at $scale"
    expect_centred "$journal" "the journal window on $screen at $scale"
    expect_buttons_inside "$E2E_TITLE_JOURNAL" "the journal window on $screen at $scale"
    shot "journal-$screen-$scale"
    keys "$journal" ctrl+shift+g
    page=$(wait_window "$GROUP_PAGE_TITLE")
    read_page() { texts=$(window_texts "$GROUP_PAGE_TITLE") && grep -qF "60 результатов" <<<"$texts"; }
    poll "the group page read with its results" read_page
    expect_within_work_area "$page" "the group page on $screen at $scale"
    expect_buttons_inside "$GROUP_PAGE_TITLE" "the group page on $screen at $scale"
    shot "group-page-$screen-$scale"
    keys "$page" Escape
    wait_unmapped "$page"
    keys "$journal" ctrl+q
    expect_journal_exit_zero
done
log "passed"
