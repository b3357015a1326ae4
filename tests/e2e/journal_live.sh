#!/usr/bin/env bash
# The journal window open while a test is taken: the test runs beside it undisturbed, the
# finished result appears in the window by itself, the report saved from the journal is the
# very file the results window saves, and the PDF of it holds the name and the three scores.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_journal_live "$1"
end_journal_on_exit
command -v pdftotext >/dev/null || fail "pdftotext is missing: scripts/setup.sh installs it"

start_journal
journal=$(wait_window "$E2E_TITLE_JOURNAL")
# Kept clear of the test's windows, which open in the middle of the screen.
xdotool windowsize "$journal" 1270 200 windowmove "$journal" 0 0
shot journal-empty

log "a second --journal brings the open one forward and exits 0"
rc=0
timeout "$E2E_DEADLINE" "$VELMORA" --journal >>"$E2E_TMP/velmora.log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || fail "a second --journal exited with $rc"
[ "$(count_windows "$E2E_TITLE_JOURNAL")" -eq 1 ] || fail "the second --journal added a window"

date_before=$(today)
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")
[ "$testee" != "$journal" ] || fail "the test did not start beside the journal window"
question=$(begin_test "$testee")
# From here on nothing touches the journal window: what it shows must change by itself.
sleep 1
shown=$(window_digest "$journal")
log "answering every item Да"
answer_all "$question" "$(printf 'y%.0s' $(seq 57))"
results=$(wait_window "$E2E_TITLE_RESULTS")
shot results

log "the finished result appears in the journal window without any action"
changed() { [ "$(window_digest "$journal")" != "$shown" ]; }
poll "the journal window to show the new result" changed
shot journal-with-result

log "saving the report from the results window"
out="$E2E_TMP/out"
mkdir "$out"
activate "$results"
before=$(count_program_windows)
click "$results" 20 12 # the "Файл" menu
menu_opened() { [ "$(count_program_windows)" -gt "$before" ]; }
poll "the Файл menu to open" menu_opened
xdotool key Down Return # "Сохранить как текст..."
save_in_dialog "$out/from-results.txt"
date_after=$(today)
expect_report "$out/from-results.txt" "$date_before" "$date_after" \
    "Экстраверсия: 15 (Потенциальный экстраверт)" \
    "Нейротизм: 24 (Сверх дискордант)" \
    "Искренность: 3 (Откровенный)"

log "saving the same report from the journal window"
keys "$journal" ctrl+s
save_in_dialog "$out/from-journal.txt"
cmp "$out/from-results.txt" "$out/from-journal.txt" ||
    fail "the report saved from the journal differs from the results window's"

log "saving it as PDF"
keys "$journal" ctrl+shift+p
dialog=$(wait_window "Сохранить как PDF")
keys "$dialog" ctrl+a
xdotool type --delay 30 "$out/result.pdf"
xdotool key Return
wait_unmapped "$dialog"
poll "the PDF" test -s "$out/result.pdf"
text=$(pdftotext -layout "$out/result.pdf" -)
for expected in "$TESTEE_NAME" "Экстраверсия: 15" "Нейротизм: 24" "Искренность: 3"; do
    grep -qF "$expected" <<<"$text" || fail "the PDF does not say \"$expected\": $text"
done
info=$(pdfinfo "$out/result.pdf")
[ "$(sed -n 's/^Pages: *//p' <<<"$info")" = 1 ] || fail "not one page a result: $info"
grep -q '^Page size:.*(A4)' <<<"$info" || fail "not an A4 page: $info"

log "closing both: each ends by itself with 0"
keys "$journal" ctrl+q
expect_journal_exit_zero
keys "$results" alt+F4
expect_exit_zero
log "passed"
