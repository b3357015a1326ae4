#!/usr/bin/env bash
# A whole session of the Windows build, as a testee goes through it: the name typed with the
# physical keys of a Latin layout, 57 items answered with the mouse, the report saved through
# Windows' own save dialog and compared byte for byte, the results window closed. The finished
# test is recorded in the journal the program makes in the user's AppData, and the Linux build
# reads that journal and exports it to the same bytes as the Windows build does.
#
# The name is typed on a US layout, or with "ru" on the Russian one (ЙЦУКЕН): the same physical
# keys, whose letters differ, give the same name.
#
# Usage: full_run.sh <velmora.exe> <Linux build folder, with velmora> [us|ru]
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
layout=${3:-us}
win_begin "win_full_run_$layout" "$1"
use_linux_build "$2"
case $layout in
us) ;;
ru)
    # Wine reads the X keyboard map as the program starts: set before it.
    setxkbmap -layout ru || fail "could not set the ru keyboard layout"
    # The keys of "Жуков Иван" as the US layout names them (lib.sh), by their Russian letters.
    type_testee_name() {
        keys "$1" shift+Cyrillic_zhe Cyrillic_u Cyrillic_ka Cyrillic_o Cyrillic_ve 1 space \
            shift+Cyrillic_i Cyrillic_ve Cyrillic_a Cyrillic_en
    }
    ;;
*) fail "unknown layout '$layout': us or ru" ;;
esac

date_before=$(today)
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
shot testee
question=$(begin_test "$testee")
shot question
# The save dialog's path is typed in Latin letters, as a user would after switching back.
[ "$layout" = us ] || setxkbmap -layout us || fail "could not set the us keyboard layout"

log "answering every item Да"
answer_all "$question" "$(printf 'y%.0s' $(seq 57))"
results=$(wait_window "$E2E_TITLE_RESULTS")
shot results

log "saving the report"
report="$E2E_TMP/out/velmora-report.txt"
mkdir "$E2E_TMP/out"
activate "$results"
before=$(count_program_windows)
click "$results" 20 12 # the "Файл" menu
menu_opened() { [ "$(count_program_windows)" -gt "$before" ]; }
poll "the Файл menu to open" menu_opened
xdotool key Down Return # its first item, "Сохранить как текст..."
win_save_in_dialog "$report"
date_after=$(today)

log "checking the report's bytes"
expect_report "$report" "$date_before" "$date_after" \
    "Экстраверсия: 15 (Потенциальный экстраверт)" \
    "Нейротизм: 24 (Сверх дискордант)" \
    "Искренность: 3 (Откровенный)"

log "closing the saved results asks nothing"
keys "$results" alt+F4
expect_exit_zero

log "the journal the Windows build made"
journal=$(win_journal_path)
[ -n "$journal" ] || fail "no journal.sqlite in the user's AppData"
log "journal: ${journal#"$WINEPREFIX/"}"
expect_journal_intact "$journal"
[ "$(sql "$journal" "SELECT count(*) FROM sealed_result")" -eq 1 ] || fail "the journal does not hold one result"
[ "$(newest_answers "$journal")" = "$(printf 'y%.0s' $(seq 57))" ] ||
    fail "the journal's answers: $(newest_answers "$journal")"

log "its CSV export, by the Windows build and by the Linux build"
for format in excel plain; do
    options=()
    [ "$format" = excel ] || options=(--plain)
    timeout "$E2E_DEADLINE" "$VELMORA" --journal-file "$(win_path "$journal")" --export-csv "$(win_path "$E2E_TMP/windows-$format.csv")" \
        "${options[@]}" >>"$E2E_TMP/velmora.log" 2>&1 || fail "the Windows export ($format) failed"
    linux_velmora --journal-file "$journal" --export-csv "$E2E_TMP/linux-$format.csv" "${options[@]}" ||
        fail "the Linux build could not export the Windows build's journal ($format)"
    cmp "$E2E_TMP/linux-$format.csv" "$E2E_TMP/windows-$format.csv" ||
        fail "the Windows build's CSV ($format) differs from the Linux build's"
    grep -q "Жуков Иван" "$E2E_TMP/windows-$format.csv" || fail "the $format export lacks the testee"
done
log "passed"
echo "PASS: win_full_run_$layout"
