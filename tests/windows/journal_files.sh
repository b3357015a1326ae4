#!/usr/bin/env bash
# A journal written by the Linux build opens in the Windows build: its CSV export, whole and
# between two dates, has the Linux build's bytes, and its journal window shows it and leaves the
# file as it was. (The other way round, a journal made by the Windows build read by the Linux
# build, is in full_run.sh.)
#
# Usage: journal_files.sh <velmora.exe> <Linux build folder, with velmora and journal_fixture>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
win_begin win_journal_files "$1"
use_linux_build "$2"
FIXTURE=$LINUX_BUILD/tests/journal/journal_fixture
[ -x "$FIXTURE" ] || fail "not an executable: $FIXTURE"

journal="$E2E_TMP/linux-journal.sqlite"
"$FIXTURE" "$journal" 40 "Смирнова Анна" "Кузнецов Пётр" "Ёлкина Юлия-Мария" ||
    fail "could not write the journal"
before=$(md5sum <"$journal")

# export_both <name> <options...>: the journal exported by each build; the files must be equal.
export_both()
{
    local name=$1
    shift
    timeout "$E2E_DEADLINE" "$VELMORA" --journal-file "$(win_path "$journal")" --export-csv "$(win_path "$E2E_TMP/windows-$name.csv")" \
        "$@" >>"$E2E_TMP/velmora.log" 2>&1 || fail "the Windows build could not export the journal ($name): exit $?"
    linux_velmora --journal-file "$journal" --export-csv "$E2E_TMP/linux-$name.csv" "$@" ||
        fail "the Linux build could not export the journal ($name)"
    cmp "$E2E_TMP/linux-$name.csv" "$E2E_TMP/windows-$name.csv" ||
        fail "the Windows build's CSV ($name) differs from the Linux build's"
    log "$name: $(wc -l <"$E2E_TMP/windows-$name.csv") lines alike"
}

export_both all
[ "$(wc -l <"$E2E_TMP/windows-all.csv")" -eq 41 ] || fail "the export has not 41 lines"
export_both plain --plain
export_both dates --from 2024-03-01 --to 01.03.2024
grep -q "Ёлкина Юлия-Мария" "$E2E_TMP/windows-all.csv" || fail "the export lacks a testee's name"

log "the journal window shows the Linux build's journal"
start_journal --journal-file "$(win_path "$journal")"
window=$(wait_window "$E2E_TITLE_JOURNAL")
shot journal
win_close "$window" "the journal window"
expect_journal_exit_zero
[ "$(md5sum <"$journal")" = "$before" ] || fail "opening the journal changed it"
expect_journal_intact "$journal"
log "passed"
echo "PASS: win_journal_files"
