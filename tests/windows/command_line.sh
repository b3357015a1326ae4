#!/usr/bin/env bash
# The Windows build's command line, run from a shell as from a console: --help and --version
# print the same texts as the Linux build and end with 0, a wrong option ends with 2 and an
# export into a folder that does not exist with 1, each with the Linux build's message on
# standard error; none of them shows a window or makes a journal.
#
# Usage: command_line.sh <velmora.exe> <Linux build folder, with velmora>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
win_begin win_command_line "$1"
use_linux_build "$2"
out="$E2E_TMP/out"
mkdir "$out"

# run_both <expected exit code> <arguments...>: runs the Windows and the Linux build with the
# same arguments (file paths written as each system writes them: @OUT@ stands for the folder
# out/) and checks the exit code of each; their output is left in $out/{windows,linux}.{out,err}.
run_both()
{
    local expected=$1 rc=0 arguments=() argument
    shift
    for argument in "$@"; do arguments+=("${argument//@OUT@/$(win_path "$out")}"); done
    timeout "$E2E_DEADLINE" "$VELMORA" "${arguments[@]}" >"$out/windows.out" 2>"$out/windows.err" || rc=$?
    [ "$rc" -eq "$expected" ] ||
        fail "velmora.exe $* exited with $rc, not $expected (124: it kept running): $(cat "$out/windows.err")"
    arguments=()
    for argument in "$@"; do arguments+=("${argument//@OUT@/$out}"); done
    rc=0
    linux_velmora "${arguments[@]}" >"$out/linux.out" 2>"$out/linux.err" || rc=$?
    [ "$rc" -eq "$expected" ] || fail "the Linux build's velmora $* exited with $rc, not $expected"
    [ "$(count_program_windows)" -eq 0 ] || fail "velmora.exe $* showed a window"
}

# same_text <stream> <what>: the Windows build printed what the Linux build did, line for line;
# a Windows console ends lines with CR LF.
same_text()
{
    sed 's/\r$//' "$out/windows.$1" >"$out/windows.$1.lf"
    if ! cmp -s "$out/linux.$1" "$out/windows.$1.lf"; then
        diff -u "$out/linux.$1" "$out/windows.$1.lf" >&2 || true
        fail "$2 differs from the Linux build's"
    fi
}

log "--version"
run_both 0 --version
[ "$(sed 's/\r$//' "$out/windows.out")" = "$(cat "$out/linux.out")" ] ||
    fail "--version printed \"$(cat "$out/windows.out")\", the Linux build \"$(cat "$out/linux.out")\""
grep -qx "velmora [0-9][0-9.]*" "$out/linux.out" || fail "--version said: $(cat "$out/linux.out")"
[ ! -s "$out/windows.err" ] || fail "--version complained: $(cat "$out/windows.err")"

log "--help"
run_both 0 --help
# The first line names the program as it was started: its path differs between the systems.
first=$(head -n 1 "$out/windows.out" | sed 's/\r$//')
[[ "$first" =~ ^"Использование: ".*velmora(\.exe)?" [параметры]"$ ]] || fail "--help begins: $first"
sed -i 1d "$out/windows.out" "$out/linux.out"
same_text out "--help"
[ ! -s "$out/windows.err" ] || fail "--help complained: $(cat "$out/windows.err")"

log "a wrong option"
run_both 2 --no-such-option
[ ! -s "$out/windows.out" ] || fail "a wrong option wrote to stdout: $(cat "$out/windows.out")"
grep -q "^velmora: ." "$out/windows.err" || fail "a wrong option said: $(cat "$out/windows.err")"
same_text err "the wrong option's message"

log "an export into a folder that does not exist"
linux_journal="$out/journal.sqlite"
"$LINUX_BUILD/tests/journal/journal_fixture" "$linux_journal" 3 || fail "could not write a journal"
cp "$linux_journal" "$out/j.sqlite"
run_both 1 --journal-file @OUT@/j.sqlite --export-csv @OUT@/missing/x.csv
[ ! -s "$out/windows.out" ] || fail "the failed export wrote to stdout: $(cat "$out/windows.out")"
grep -q "^velmora: ." "$out/windows.err" || fail "the failed export said: $(cat "$out/windows.err")"
[ ! -e "$out/missing" ] || fail "the export made the missing folder"
# The message names the file as it was given, then the system's own words for the cause.
sed -i "s|$(regex_quote "$out")|OUT|g" "$out/linux.err"
sed -i "s|$(regex_quote "$(win_path "$out")")|OUT|g; s|\\\\|/|g" "$out/windows.err"
[ "$(grep -c . "$out/windows.err")" -eq 2 ] || fail "the failed export's message: $(cat "$out/windows.err")"
sed -i '$d' "$out/windows.err" "$out/linux.err"
same_text err "the failed export's message"

[ -z "$(win_journal_path)" ] || fail "the command line made a journal in AppData"
log "passed"
echo "PASS: win_command_line"
