#!/usr/bin/env bash
# Runs the tests of the Windows build under Wine (tests/windows/) on its packages: the portable
# zip is unpacked into a temporary folder and its velmora.exe tested as a user would run it;
# then tests/windows/msi_install.sh, when there, installs the .msi and tests that, and
# msi_save_folder.sh takes a test through its Start menu entry.
#
# Usage: scripts/test-windows.sh [build-windows folder, a .zip, or a folder holding velmora.exe]
# The Linux build the Windows one is compared with is build/ (LINUX_BUILD to change it); its
# velmora and journal_fixture are built there when missing.
source "$(dirname "$0")/fail-loudly.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
source=${1:-$root/build-windows}
linux_build=${LINUX_BUILD:-$root/build}
wine=/usr/lib/wine/wine64

# Beside what the Linux tests need (scripts/setup.sh): Wine, and unzip for the portable zip.
"$root/scripts/setup.sh"
"$root/scripts/install-missing.sh" wine64 unzip
[ -x "$wine" ] || { echo "wine64 did not install $wine" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/velmora-wine.XXXXXX")
cleanup()
{
    # The base prefix's server, should a step above have left it.
    WINEPREFIX="$tmp/prefix" timeout 20 /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' INT TERM

# The program to test: the zip's velmora.exe, unpacked.
msi=""
# A folder is taken as the program's own only when Qt is beside velmora.exe: build-windows/ holds
# the bare velmora.exe of the build, which cannot start there.
if [ -d "$source" ] && [ -f "$source/velmora.exe" ] && [ -f "$source/Qt6Core.dll" ]; then
    program_dir=$source
else
    zip=$source
    if [ -d "$source" ]; then
        zip=$(find "$source" -maxdepth 2 -name '*.zip' -printf '%T@ %p\n' | sort -rn | head -n 1 | cut -d' ' -f2-)
        msi=$(find "$source" -maxdepth 2 -name '*.msi' -printf '%T@ %p\n' | sort -rn | head -n 1 | cut -d' ' -f2-)
    fi
    [ -n "$zip" ] && [ -f "$zip" ] || { echo "no portable zip of the Windows build in $source" >&2; exit 1; }
    mkdir "$tmp/unpacked"
    (cd "$tmp/unpacked" && unzip -q "$zip") || { echo "could not unpack $zip" >&2; exit 1; }
    exe=$(find "$tmp/unpacked" -name velmora.exe -print -quit)
    [ -n "$exe" ] || { echo "$zip holds no velmora.exe" >&2; exit 1; }
    program_dir=$(dirname "$exe")
    echo "testing $zip"
fi

if [ ! -x "$linux_build/velmora" ] || [ ! -x "$linux_build/tests/journal/journal_fixture" ] ||
    [ ! -x "$linux_build/tests/journal/journal_rows" ]; then
    [ -f "$linux_build/build.ninja" ] || cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$linux_build" --target velmora journal_fixture journal_rows
fi
# Every result is sealed: what a journal nobody protected holds is read through journal_rows.
export JOURNAL_ROWS="$linux_build/tests/journal/journal_rows"

source "$root/tests/windows/lib.sh" # win_make_prefix; sets -euo pipefail too
started=$SECONDS
win_make_prefix "$tmp/prefix" || { echo "could not make the Wine prefix" >&2; exit 1; }
echo "Wine prefix made in $((SECONDS - started)) s"
export WIN_BASE_PREFIX="$tmp/prefix"

passed=0
failed=0
failures=()
# run <name> <command...>: a test, bounded in time, counted.
run()
{
    local name=$1 rc=0 began=$SECONDS
    shift
    echo "=== $name"
    timeout --kill-after=30 600 "$@" || rc=$?
    if [ "$rc" -eq 0 ]; then
        passed=$((passed + 1))
        echo "=== $name: passed in $((SECONDS - began)) s"
    else
        failed=$((failed + 1))
        failures+=("$name")
        echo "=== $name: FAILED (exit $rc) after $((SECONDS - began)) s"
    fi
}

tests="$root/tests/windows"
run command_line bash "$tests/command_line.sh" "$program_dir/velmora.exe" "$linux_build"
run journal_files bash "$tests/journal_files.sh" "$program_dir/velmora.exe" "$linux_build"
run second_start bash "$tests/second_start.sh" "$program_dir/velmora.exe"
run full_run bash "$tests/full_run.sh" "$program_dir/velmora.exe" "$linux_build"
run full_run_ru bash "$tests/full_run.sh" "$program_dir/velmora.exe" "$linux_build" ru
run scaling bash "$tests/scaling.sh" "$program_dir/velmora.exe"
run name_without_locale bash "$tests/name_without_locale.sh" "$program_dir/velmora.exe"
run protected_journal bash "$tests/protected_journal.sh" "$program_dir/velmora.exe" "$linux_build"
if [ -f "$tests/msi_install.sh" ]; then
    if [ -n "$msi" ]; then
        run msi_install bash "$tests/msi_install.sh" "$msi"
        run msi_save_folder bash "$tests/msi_save_folder.sh" "$msi"
        run msi_pinned_key bash "$tests/msi_pinned_key.sh" "$msi" "$linux_build"
    else
        echo "=== msi_install: no .msi in $source"
        failed=$((failed + 1))
        failures+=(msi_install)
    fi
fi

echo "Wine tests took $((SECONDS - started)) s"
[ "$failed" -eq 0 ] || echo "failed: ${failures[*]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
