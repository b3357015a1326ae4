#!/usr/bin/env bash
# The Windows build's start under Wine, against a bare Qt Widgets window built with the same
# toolchain and run beside the same Qt DLLs: from exec to the window mapped, with the same
# goal as on Linux (Velmora at most 1.15x the bare window). Both run in one Wine prefix whose
# server and services are already up, in turn, so that what is timed is the program's own start.
#
#   bench/windows_start.sh [folder holding velmora.exe and its DLLs] [runs]
#                                       (defaults: build-windows/stage, 7)
#
# Needs the toolchain of scripts/windows-toolchain.sh and bench_startup_probe from a Linux build
# (build/, or LINUX_BUILD).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stage=$(realpath "${1:-$root/build-windows/stage}")
runs=${2:-7}
probe=${LINUX_BUILD:-$root/build}/bench/bench_startup_probe
toolchain=/opt/velmora-mingw64
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

[ -f "$stage/velmora.exe" ] || { echo "no velmora.exe in $stage" >&2; exit 1; }
[ -x "$probe" ] || { echo "no bench_startup_probe at $probe: build the bench target" >&2; exit 1; }
[ -f "$toolchain/mingw64.cmake" ] || { echo "no Windows toolchain in $toolchain: run scripts/windows-toolchain.sh" >&2; exit 1; }

# shellcheck source=bench/display.sh
source "$root/bench/display.sh"
start_display 160
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_all()
{
    timeout 20 "$wineserver" -k 2>/dev/null || true
    stop_display
}
trap stop_all EXIT

# The bare window, cross-built with the same toolchain and flags into a copy of the stage, so
# that it loads the very same Qt DLLs and plugins.
echo "Building the bare window for Windows..."
cmake -S "$root/bench/windows" -B "$work/bare-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain/mingw64.cmake" -DCMAKE_PREFIX_PATH="$toolchain" \
    -DQT_HOST_PATH=/usr >"$work/bare-build.log" 2>&1 &&
    cmake --build "$work/bare-build" >>"$work/bare-build.log" 2>&1 ||
    { cat "$work/bare-build.log" >&2; exit 1; }
cp -a "$stage" "$work/programs"
cp "$work/bare-build/bench_bare_window.exe" "$work/programs/"

echo "Making a Wine prefix..."
source "$root/tests/windows/lib.sh" # win_make_prefix
DISPLAY='' win_make_prefix "$WINEPREFIX"
# Wine's server and services stay up between the runs, as Windows' own do.
"$wineserver" -p
DISPLAY=$DISPLAY "$wine" wineboot >/dev/null 2>&1

velmora() { "$probe" --timeout 60000 --settle 500 -- "$wine" "$work/programs/velmora.exe" --no-journal; }
bare() { "$probe" --timeout 60000 --settle 500 -- "$wine" "$work/programs/bench_bare_window.exe"; }

# Each once, unmeasured: the DLLs come into the page cache.
velmora >/dev/null
bare >/dev/null

results=$work/results
: >"$results"
echo "Measuring $runs runs of each, in turn, on $DISPLAY..."
for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 1 ]; then order="velmora bare"; else order="bare velmora"; fi
    for side in $order; do
        echo "$side $("$side")" >>"$results"
    done
done

median() {
    grep "^$1 " "$results" | tr ' ' '\n' | sed -n "s/^$2=//p" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) exit; if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
v_map=$(median velmora map_ms)
b_map=$(median bare map_ms)
ratio=$(awk -v a="$v_map" -v b="$b_map" 'BEGIN { printf "%.2f", a / b }')
verdict=$(awk -v v="$ratio" 'BEGIN { print (v <= 1.15) ? "met" : "MISSED" }')

echo
echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1); $("$wine" --version), Xvfb + openbox"
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Medians of $runs runs each, Velmora and the bare window in turn, under Wine:"
printf '  %-40s %10s %10s %7s  %s\n' "" "Velmora" "bare" "ratio" "target"
printf '  %-40s %7.1f ms %7.1f ms %6sx  <= 1.15x (%s)\n' "start (exec to window mapped)" \
    "$v_map" "$b_map" "$ratio" "$verdict"
echo "Each run's figures:"
sed 's/^/  /' "$results"
