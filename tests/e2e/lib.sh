# shellcheck shell=bash
# Shared helpers for the end-to-end tests: each test sources this file, calls e2e_begin and then
# drives the real velmora binary on its own Xvfb + openbox desktop with xdotool.
#
# Each test gets a private X display (:120 and up, whichever is free), a private XDG_RUNTIME_DIR
# (where the one-copy lock and socket live), a private HOME and a session bus of its own, so
# parallel runs never meet and no D-Bus client falls back on starting a bus of its own that would
# outlive the test. Everything started here is ended by the EXIT trap, whatever way the test
# leaves, and the test fails if any process it started is still running afterwards.
#
# E2E_SHOT_DIR, when set, receives a screenshot of each window the test sees; a failing test
# always leaves one of the whole screen there (or in the working directory).

# shellcheck disable=SC2034 # the constants are there for the scripts that source this file
set -euo pipefail

readonly E2E_TITLE_MAIN="методика Айзенка-EPI" # the testee and the question window alike
readonly E2E_TITLE_RESULTS="Результаты теста Айзенк-EPI"
readonly E2E_TITLE_ABOUT="О проекте"
readonly E2E_TITLE_WARNING="Внимание!"
readonly E2E_TITLE_SAVE="Сохранить как"

# Generous: a loaded CI machine may be slow, and a deadline is only there to end a hung test.
E2E_DEADLINE=${E2E_DEADLINE:-30}

readonly E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The test script and its arguments, to run it again inside its own session bus.
readonly E2E_SCRIPT=$0
readonly E2E_SCRIPT_ARGS=("$@")

E2E_NAME=""
E2E_TMP=""
E2E_XVFB_PID=""
E2E_WM_PID=""
VELMORA=""
VELMORA_PID=""

log() { printf '[%s %s] %s\n' "$E2E_NAME" "$(date +%T)" "$*"; }

fail()
{
    printf '[%s] FAIL: %s\n' "$E2E_NAME" "$*" >&2
    if [ -n "${DISPLAY:-}" ]; then
        local dir=${E2E_SHOT_DIR:-$PWD}
        mkdir -p "$dir"
        import -window root "$dir/$E2E_NAME-failure.png" 2>/dev/null &&
            printf '[%s] screen at failure: %s\n' "$E2E_NAME" "$dir/$E2E_NAME-failure.png" >&2
    fi
    if [ -n "$E2E_TMP" ] && [ -s "$E2E_TMP/velmora.log" ]; then
        echo "--- velmora output ---" >&2
        cat "$E2E_TMP/velmora.log" >&2
    fi
    exit 1
}

# A screenshot of the whole screen, named after the window the test is looking at.
shot()
{
    [ -n "${E2E_SHOT_DIR:-}" ] || return 0
    mkdir -p "$E2E_SHOT_DIR"
    import -window root "$E2E_SHOT_DIR/$E2E_NAME-$1.png"
}

stop_pid()
{
    local pid=$1
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

e2e_cleanup()
{
    local status=$?
    trap - EXIT INT TERM
    stop_pid "$VELMORA_PID"
    stop_pid "$E2E_WM_PID"
    stop_pid "$E2E_XVFB_PID"
    exit "$status" # the folder goes with the session bus, in run_in_own_session_bus
}

# The screen's size in pixels, WIDTHxHEIGHT, and the room a taskbar takes at its foot: what
# start_xvfb and start_window_manager give the desktop (change_desktop changes them).
E2E_SCREEN=1280x800
E2E_PANEL=0

# Starts Xvfb on the first free display from :120 on. Xvfb itself refuses a display whose lock
# another server holds, so two tests racing for the same number simply move on to the next.
start_xvfb()
{
    local ready="$E2E_TMP/displayfd" n
    for n in $(seq 120 219); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        : >"$ready"
        Xvfb ":$n" -screen 0 "${E2E_SCREEN}x24" -nolisten tcp -noreset -displayfd 3 \
            3>"$ready" >"$E2E_TMP/xvfb.log" 2>&1 &
        E2E_XVFB_PID=$!
        for _ in $(seq $((E2E_DEADLINE * 10))); do
            if [ -s "$ready" ]; then
                export DISPLAY=":$n"
                return 0
            fi
            kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        stop_pid "$E2E_XVFB_PID"
        E2E_XVFB_PID=""
    done
    fail "no free X display in :120..:219"
}

# Openbox, with a margin at the screen's foot where a taskbar would be: the work area ends above
# it, as on a laptop with its taskbar.
start_window_manager()
{
    local config="$E2E_TMP/openbox-rc.xml"
    sed "s|<bottom>0</bottom>|<bottom>$E2E_PANEL</bottom>|" /etc/xdg/openbox/rc.xml >"$config" ||
        fail "openbox's /etc/xdg/openbox/rc.xml could not be read: scripts/setup.sh installs openbox"
    openbox --sm-disable --config-file "$config" >"$E2E_TMP/openbox.log" 2>&1 &
    E2E_WM_PID=$!
    poll "openbox to manage the screen" wm_is_running
    poll "openbox to leave room for the taskbar" work_area_is "$E2E_PANEL"
}

work_area_is()
{
    local height
    read -r _ _ _ height _ < <(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
    [ "${height:-0}" -eq $((${E2E_SCREEN#*x} - $1)) ]
}

# change_desktop <WIDTHxHEIGHT> <taskbar height>: the desktop again, on a screen of that size; the
# program's windows must be closed first. Another laptop, as far as the program can tell.
change_desktop()
{
    stop_pid "$E2E_WM_PID"
    stop_pid "$E2E_XVFB_PID"
    E2E_SCREEN=$1
    E2E_PANEL=$2
    start_xvfb
    start_window_manager
    log "desktop of $E2E_SCREEN, a taskbar of $E2E_PANEL at its foot"
}

wm_is_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

# The pids of the processes this run started that are still there, this shell's own excepted.
# Each of them inherited E2E_RUN, whoever started it and wherever it moved since; the subshell
# drops the variable first so that the commands it runs do not count themselves.
processes_of_this_run()
(
    unset E2E_RUN
    local proc
    for proc in /proc/[0-9]*; do
        [ "${proc#/proc/}" != "$$" ] || continue
        grep -qzx "E2E_RUN=$E2E_TMP" "$proc/environ" 2>/dev/null && echo "${proc#/proc/}"
    done
    true
)

# Fails when a process the test started outlives it, and ends that process.
expect_nothing_left_running()
{
    local end=$((SECONDS + 10)) left pid
    # A service the bus started may take a moment to see that the bus has gone.
    while left=$(processes_of_this_run) && [ -n "$left" ] && [ "$SECONDS" -lt "$end" ]; do
        sleep 0.1
    done
    [ -n "$left" ] || return 0
    printf '[%s] FAIL: processes left running after the test:\n' "$E2E_NAME" >&2
    for pid in $left; do
        printf '  %s %s\n' "$pid" "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
        kill "$pid" 2>/dev/null || true
    done
    return 1
}

# The first half of e2e_begin: a private HOME and runtime folder, then this very script again
# inside a session bus of its own, which dbus-run-session ends when the script ends. The bus and
# whatever it starts (an accessibility bus, say) see the private folders too. Never returns.
run_in_own_session_bus()
{
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/velmora-e2e.XXXXXX")
    mkdir -m 0700 "$E2E_TMP/runtime" "$E2E_TMP/home"
    export E2E_TMP E2E_RUN="$E2E_TMP"
    export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
    export HOME="$E2E_TMP/home"
    export LANG=${E2E_LANG:-C.UTF-8}
    unset LC_ALL LC_TIME LC_MESSAGES LANGUAGE
    # Plain X11 with Qt's own dialogs, whatever desktop the caller runs in; no bus but our own.
    export QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP DESKTOP_SESSION \
        GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS \
        DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS DISPLAY
    trap 'rm -rf "$E2E_TMP"' EXIT
    trap 'exit 143' INT TERM

    local status=0
    dbus-run-session -- bash "$E2E_SCRIPT" "${E2E_SCRIPT_ARGS[@]}" || status=$?
    expect_nothing_left_running || status=1
    exit "$status"
}

# e2e_begin <test name> <path to velmora>
e2e_begin()
{
    E2E_NAME=$1
    VELMORA=$2
    [ -x "$VELMORA" ] || { echo "not an executable: $VELMORA" >&2; exit 1; }
    local tool
    for tool in Xvfb openbox xdotool xwininfo xprop import iconv timeout dbus-run-session; do
        command -v "$tool" >/dev/null ||
            { echo "$tool is missing: scripts/setup.sh installs it" >&2; exit 1; }
    done
    [ -n "${E2E_RUN:-}" ] || run_in_own_session_bus
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "no session bus of our own" >&2; exit 1; }
    E2E_TMP=$E2E_RUN

    trap e2e_cleanup EXIT
    trap 'exit 143' INT TERM
    start_xvfb
    start_window_manager
    log "display $DISPLAY, runtime dir $XDG_RUNTIME_DIR"
}

# poll <what> <command...>: runs the command until it succeeds, failing after the deadline.
# Write "poll <what> not <command...>" to wait for it to fail.
poll()
{
    local what=$1
    shift
    local end=$((SECONDS + E2E_DEADLINE))
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || fail "timed out waiting for $what"
        sleep 0.1
    done
}

not() { ! "$@"; }

regex_quote() { printf '%s' "$1" | sed 's/[][\.*^$?+(){}|/]/\\&/g'; }

# The mapped windows titled exactly <title>, one id a line.
visible_windows() { xdotool search --onlyvisible --name "^$(regex_quote "$1")\$" 2>/dev/null || true; }

count_windows() { visible_windows "$1" | grep -c . || true; }

# Every mapped window of the program, menus and dialogs included.
count_program_windows() { xdotool search --onlyvisible --class '^velmora$' 2>/dev/null | grep -c . || true; }

is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# wait_window <title>: prints the id of the one mapped window with that title once it is there.
wait_window()
{
    local title=$1 ids
    local end=$((SECONDS + E2E_DEADLINE))
    while :; do
        ids=$(visible_windows "$title")
        [ -n "$ids" ] && break
        [ "$SECONDS" -lt "$end" ] || fail "timed out waiting for the window \"$title\""
        sleep 0.1
    done
    [ "$(grep -c . <<<"$ids")" -eq 1 ] || fail "more than one window \"$title\": $ids"
    printf '%s\n' "$ids"
}

wait_unmapped() { poll "window $1 to go away" not is_viewable "$1"; }
wait_viewable() { poll "window $1 to be shown" is_viewable "$1"; }

# Mapped, wholly inside the screen, and the active window.
is_in_front()
{
    is_viewable "$1" && [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] || return 1
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "${E2E_SCREEN%x*}" ] &&
        [ $((Y + HEIGHT)) -le "${E2E_SCREEN#*x}" ]
}
wait_in_front() { poll "window $1 to come forward" is_in_front "$1"; }

# Bounded: --sync alone would wait forever for a window manager that refuses.
activate()
{
    timeout "$E2E_DEADLINE" xdotool windowactivate --sync "$1" || fail "could not activate window $1"
}

minimize()
{
    timeout "$E2E_DEADLINE" xdotool windowminimize --sync "$1" || fail "could not minimize window $1"
    wait_unmapped "$1"
}

# keys <window> <keysym...>: real key presses (XTEST) into the window, made active first.
keys()
{
    local window=$1
    shift
    activate "$window"
    xdotool key --delay 60 "$@"
}

# click <window> <x> <y>: a left click at client coordinates of the window.
click()
{
    xdotool mousemove --window "$1" "$2" "$3"
    xdotool click 1
}

start_velmora()
{
    "$VELMORA" >>"$E2E_TMP/velmora.log" 2>&1 &
    VELMORA_PID=$!
    log "velmora started, pid $VELMORA_PID"
}

# A later start must hand over to the running copy and leave at once with 0.
second_start_exits_zero()
{
    local rc=0
    timeout "$E2E_DEADLINE" "$VELMORA" >>"$E2E_TMP/velmora.log" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] || fail "a second start exited with $rc (124: still running at the deadline)"
}

# The program must end by itself with 0 and take its lock and socket with it.
expect_exit_zero()
{
    poll "velmora (pid $VELMORA_PID) to end" not is_running "$VELMORA_PID"
    local rc=0
    wait "$VELMORA_PID" || rc=$?
    VELMORA_PID=""
    [ "$rc" -eq 0 ] || fail "velmora exited with $rc"
    # Only the program's own files: the bus keeps a folder of its own there.
    local left
    left=$(find "$XDG_RUNTIME_DIR" -mindepth 1 -maxdepth 1 -name 'velmora-*' -printf '%f ')
    [ -z "$left" ] || fail "velmora left behind in its runtime dir: $left"
}

is_running() { kill -0 "$1" 2>/dev/null; }
expect_running() { is_running "$VELMORA_PID" || fail "velmora is no longer running"; }

# The question window: answer buttons and the item area, as the window lays them out.
readonly YES_X=$((17 + 128 + 25)) YES_Y=$((126 + 21 + 25))
readonly NO_X=$((17 + 209 + 25)) NO_Y=$((126 + 21 + 25))
readonly ITEM_AREA="387x105+17+15" # the progress caption and the item text

item_area_digest()
{
    import -window "$1" -crop "$ITEM_AREA" +repage rgb:- 2>/dev/null | md5sum || true
}

# The window ignores presses that come within the double-click interval (400 ms) after the item
# changed, so each answer waits until the next item is on screen and then lets that time pass.
# The window starts counting before it draws the item, so a little over the interval is enough.
readonly ANSWER_PAUSE=0.45

# answer <question window> <y|n>: returns once the window has moved on (or closed, after the last).
answer()
{
    local window=$1 before
    before=$(item_area_digest "$window")
    if [ "$2" = y ]; then click "$window" "$YES_X" "$YES_Y"; else click "$window" "$NO_X" "$NO_Y"; fi
    poll "the question window to take the answer" moved_on "$window" "$before"
    sleep "$ANSWER_PAUSE"
}

moved_on() { ! is_viewable "$1" || [ "$(item_area_digest "$1")" != "$2" ]; }

# answer_all <question window> <57 letters of y/n>: the window must stay up to the last answer.
answer_all()
{
    local window=$1 pattern=$2 i
    [ "${#pattern}" -eq 57 ] || fail "answer pattern has ${#pattern} answers, not 57"
    sleep "$ANSWER_PAUSE" # the first item appeared with the window
    for ((i = 0; i < 57; i++)); do
        is_viewable "$window" || fail "the question window closed after $i answers"
        answer "$window" "${pattern:i:1}"
    done
    wait_unmapped "$window"
}

# Types the testee name "Жуков Иван" with the physical keys of the Russian layout (the name field
# reads keys by position): ;→ж e→у r→к j→о d→в, b→и d→в f→а y→н. A "1" in between must be refused.
type_testee_name()
{
    keys "$1" shift+semicolon e r j d 1 space shift+b d f y
}
readonly TESTEE_NAME="Жуков Иван"

# answer_by_keys <question window> <keysym...>: answers with the keyboard alone (Space presses
# the focused button, Tab moves between "Да" and "Нет"); returns once the window has moved on.
answer_by_keys()
{
    local window=$1 before
    shift
    before=$(item_area_digest "$window")
    keys "$window" "$@"
    poll "the question window to take the answer" moved_on "$window" "$before"
    sleep "$ANSWER_PAUSE"
}

# open_menu_by_keys <window> <keysym...>: Alt alone takes the keyboard to the menu bar, as on
# Windows; the keys that follow move along it and open a menu. Returns once a menu is open.
open_menu_by_keys()
{
    local window=$1 before
    shift
    before=$(count_program_windows)
    keys "$window" alt "$@"
    poll "a menu to open from the keyboard" menu_opened_since "$before"
}

menu_opened_since() { [ "$(count_program_windows)" -gt "$1" ]; }

# expect_report FILE DATE_BEFORE DATE_AFTER SCORE_LINE...: the report file holds the testee's
# name, the date (either side of midnight) and the score lines, each ending in CR LF, in
# Windows-1251, and nothing else.
expect_report() {
    local report=$1 date_before=$2 date_after=$3
    shift 3
    local expected="$E2E_TMP/expected.txt" date_line
    for date_line in "$date_before" "$date_after"; do
        printf '%s\r\n' "$TESTEE_NAME" "$date_line" "$@" |
            iconv -f UTF-8 -t WINDOWS-1251 >"$expected"
        cmp -s "$expected" "$report" && return 0
    done
    echo "expected:" >&2
    od -c "$expected" >&2
    echo "saved:" >&2
    od -c "$report" >&2
    fail "the saved report differs from the expected bytes"
}

# begin_test TESTEE_WINDOW: types the testee's name, starts with Enter, and prints the question
# window once it has taken the testee window's place.
begin_test() {
    local testee=$1 question
    type_testee_name "$testee"
    keys "$testee" Return
    wait_unmapped "$testee"
    question=$(wait_window "$E2E_TITLE_MAIN")
    [ "$question" != "$testee" ] || fail "the testee window came back instead of the questions"
    printf '%s\n' "$question"
}

# save_in_dialog PATH: in the open save dialog, types the full path and confirms; returns once
# the dialog has gone and the file is there.
save_in_dialog() {
    local report=$1 dialog
    dialog=$(wait_window "$E2E_TITLE_SAVE")
    shot save-dialog
    keys "$dialog" ctrl+a
    xdotool type --delay 30 "$report"
    xdotool key Return
    wait_unmapped "$dialog"
    poll "the report file" test -s "$report"
}

# The date line of a report written now, under the C locale the tests run in.
today() { LC_ALL=C date "+%-d %b %Y"; }

# What a screen reader does as it starts: turns accessibility on for the session, so that the
# program, started afterwards, puts its controls on the accessibility bus.
enable_accessibility()
{
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
        variant:boolean:true >/dev/null || fail "could not turn accessibility on"
}

# screen_reader <press|text|description> <role> <name>: see screen_reader.py. Debian's own
# python3, which python3-pyatspi is built for, whatever python3 comes first on the PATH.
screen_reader()
{
    timeout $((E2E_DEADLINE * 2)) /usr/bin/python3 "$E2E_LIB_DIR/screen_reader.py" "$@"
}

# Mapped as a modal dialog over <owner>: the window manager is told so, and keeps it above.
is_modal_over()
{
    local window=$1 owner=$2 props
    props=$(xprop -id "$window" _NET_WM_STATE WM_TRANSIENT_FOR 2>/dev/null) || return 1
    grep -q '_NET_WM_STATE_MODAL' <<<"$props" &&
        [ "$(grep -o 'window id # 0x[0-9a-f]*' <<<"$props" | grep -o '0x.*')" = \
            "$(printf '0x%x' "$owner")" ]
}

# The frame of a mapped window, title bar and borders included, as "x y width height": its
# client area grown by the extents the window manager gives it.
frame_of()
{
    local x y width height left=0 right=0 top=0 bottom=0 extents
    read -r x y width height < <(xwininfo -id "$1" | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x, y, w, h }')
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
    [ -z "$extents" ] || read -r left right top bottom <<<"$extents"
    echo "$((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom))"
}

# The frame's centre is the work area's centre, give or take a pixel.
is_centred()
{
    local fx fy fw fh ax ay aw ah dx dy
    read -r fx fy fw fh < <(frame_of "$1")
    read -r ax ay aw ah _ < <(xprop -root _NET_WORKAREA | sed -n 's/.*= //p' | tr -d ,)
    # Doubled, so that half pixels count.
    dx=$(((2 * fx + fw) - (2 * ax + aw)))
    dy=$(((2 * fy + fh) - (2 * ay + ah)))
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ]
}

# The frame lies within the work area.
is_within_work_area()
{
    local fx fy fw fh ax ay aw ah
    read -r fx fy fw fh < <(frame_of "$1")
    read -r ax ay aw ah _ < <(xprop -root _NET_WORKAREA | sed -n 's/.*= //p' | tr -d ,)
    [ "$fx" -ge "$ax" ] && [ "$fy" -ge "$ay" ] && [ $((fx + fw)) -le $((ax + aw)) ] &&
        [ $((fy + fh)) -le $((ay + ah)) ]
}

# expect_within_work_area <window> <what it is>
expect_within_work_area()
{
    local end=$((SECONDS + E2E_DEADLINE))
    until is_within_work_area "$1"; do
        [ "$SECONDS" -lt "$end" ] ||
            fail "$2 is not within the work area: frame $(frame_of "$1") (x y width height), work area $(xprop -root _NET_WORKAREA | sed -n 's/.*= //p')"
        sleep 0.1
    done
    log "$2 within the work area: frame $(frame_of "$1")"
}

# expect_buttons_inside <title> <what it is>: every push button a screen reader finds showing in
# the window lies whole inside it (with_accessibility_bus first).
expect_buttons_inside()
{
    local places kind x y w h name width height count=0
    places=$(timeout "$E2E_DEADLINE" /usr/bin/python3 "$E2E_LIB_DIR/button_places.py" velmora "$1") ||
        fail "the screen reader finds no window \"$1\""
    while read -r kind x y w h name; do
        if [ "$kind" = window ]; then
            width=$x height=$y
            continue
        fi
        count=$((count + 1))
        [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$width" ] && [ $((y + h)) -le "$height" ] ||
            fail "$2: the button \"$name\" at ${w}x$h+$x+$y is cut off by the window's ${width}x$height"
    done <<<"$places"
    [ "$count" -gt 0 ] || fail "$2: the screen reader finds no button showing"
    log "$2: $count buttons inside the window's ${width}x$height"
}

# expect_centred <window> <what it is>
expect_centred()
{
    local end=$((SECONDS + E2E_DEADLINE))
    until is_centred "$1"; do
        [ "$SECONDS" -lt "$end" ] ||
            fail "$2 is not centred: frame $(frame_of "$1") (x y width height), work area $(xprop -root _NET_WORKAREA | sed -n 's/.*= //p')"
        sleep 0.1
    done
    log "$2 centred: frame $(frame_of "$1")"
}

# The dialog's frame is centred over its owner window's frame, give or take a pixel.
is_centred_over()
{
    local dx dy fx fy fw fh ox oy ow oh
    read -r fx fy fw fh < <(frame_of "$1")
    read -r ox oy ow oh < <(frame_of "$2")
    # Doubled, so that half pixels count.
    dx=$(((2 * fx + fw) - (2 * ox + ow)))
    dy=$(((2 * fy + fh) - (2 * oy + oh)))
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ]
}

# expect_centred_over <dialog> <owner window> <what it is>
expect_centred_over()
{
    local end=$((SECONDS + E2E_DEADLINE))
    until is_centred_over "$1" "$2"; do
        [ "$SECONDS" -lt "$end" ] ||
            fail "$3 is not centred over its window: frame $(frame_of "$1"), the window's $(frame_of "$2") (x y width height)"
        sleep 0.1
    done
    log "$3 centred over its window: frame $(frame_of "$1")"
}

# --- The results journal ---------------------------------------------------------------------

# Where the program keeps its journal under the test's HOME.
journal_path() { printf '%s\n' "$HOME/.local/share/Velmora/journal.sqlite"; }

# sql <journal> <statement>: one value a line, fields split by "|"; read-only, never creating.
sql() { sqlite3 -batch -noheader "file:$1?mode=ro" "$2"; }
# journal_rows JOURNAL [FIELDS]: the results of a journal nobody protected, one line each, in the
# order of their finishing, as tests/journal/journal_rows.cpp prints them; FIELDS as cut -f takes
# them (5: the name, 12: the group).
journal_rows() { "$JOURNAL_ROWS" "$1" | if [ -n "${2:-}" ]; then cut -f "$2"; else cat; fi; }

# The journal's own check of every page and index; fails the test unless it says "ok".
expect_journal_intact()
{
    local verdict
    verdict=$(sql "$1" "PRAGMA integrity_check") || fail "sqlite3 could not read $1"
    [ "$verdict" = ok ] || fail "the journal fails its integrity check: $verdict"
}

# The 57 answers of the newest record as y/n letters, in item order.
newest_answers() { journal_rows "$1" 13 | tail -n 1 | tr 10 yn; }

# The 57 response times of the newest record, one a line.
newest_response_times() { journal_rows "$1" 14 | tail -n 1 | tr ',' '\n'; }

E2E_MOUNTS=()

# make_read_only_folder <folder>: an empty folder nothing can be written into, whoever we are:
# a read-only tmpfs as root (permissions do not stop root), mode 0555 otherwise. Unmounted when
# the test ends, before its temporary folder goes.
make_read_only_folder()
{
    local folder=$1
    mkdir -p "$folder"
    if [ "$(id -u)" -eq 0 ]; then
        mount -t tmpfs -o ro,size=64k,mode=0755 tmpfs "$folder" || fail "cannot mount a tmpfs on $folder"
        if [ ${#E2E_MOUNTS[@]} -eq 0 ]; then
            local previous
            previous=$(trap -p EXIT | sed -e "s/^trap -- '//" -e "s/' EXIT\$//")
            # shellcheck disable=SC2064 # the earlier handler is taken as it is now
            trap "e2e_exit_status=\$?; set +e; e2e_unmount_all; (exit \$e2e_exit_status); $previous" EXIT
        fi
        E2E_MOUNTS+=("$folder")
    else
        chmod 0555 "$folder"
    fi
}

e2e_unmount_all()
{
    local folder
    for folder in "${E2E_MOUNTS[@]}"; do umount -l "$folder" 2>/dev/null || true; done
}

# Turns the accessibility bus on before the program starts, so that the program's windows can be
# read as a screen reader reads them (window_texts). Call it after e2e_begin, which has given the
# test a session bus of its own.
with_accessibility_bus()
{
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    enable_accessibility
    # Started now, not on the program's first call, which would come too late for it.
    /usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0)' ||
        fail "the accessibility bus did not start: scripts/setup.sh installs at-spi2-core and python3-pyatspi"
}

# window_texts <title>: every name and text a screen reader finds in the program's window.
window_texts() { timeout "$E2E_DEADLINE" /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi_texts.py" velmora "$1"; }

# --- The journal window ---------------------------------------------------------------------

readonly E2E_TITLE_JOURNAL="Velmora — журнал результатов"
JOURNAL_PID=""

# start_journal [velmora options...]: `velmora --journal` beside whatever else runs. The window
# offers once ever to protect a journal kept in the clear; the tests that are not about that
# start as a psychologist who has declined it before (journal_protected.sh protects its journal).
start_journal()
{
    local settings="$HOME/.config/Velmora/Velmora.conf"
    if ! grep -qs '^protectionOffered=' "$settings"; then
        mkdir -p "$(dirname "$settings")"
        printf '\n[journalWindow]\nprotectionOffered=true\n' >>"$settings"
    fi
    "$VELMORA" --journal "$@" >>"$E2E_TMP/velmora.log" 2>&1 &
    JOURNAL_PID=$!
    log "journal window started, pid $JOURNAL_PID"
}

# The journal window must end by itself with 0 once closed. A copy it started anew is not this
# shell's child: only its end can be waited for.
JOURNAL_ADOPTED=""
expect_journal_exit_zero()
{
    poll "the journal window (pid $JOURNAL_PID) to end" not is_running "$JOURNAL_PID"
    local rc=0
    [ -n "$JOURNAL_ADOPTED" ] || wait "$JOURNAL_PID" || rc=$?
    JOURNAL_PID=""
    JOURNAL_ADOPTED=""
    [ "$rc" -eq 0 ] || fail "velmora --journal exited with $rc"
}

# Once locked, the journal window's process ends with 0 and starts anew: JOURNAL_PID becomes the
# new copy's, and JOURNAL_WINDOW its window's id. Not in a command substitution: it sets both.
JOURNAL_WINDOW=""
journal_started_again()
{
    local old=$JOURNAL_PID
    expect_journal_exit_zero
    JOURNAL_WINDOW=$(wait_window "$E2E_TITLE_JOURNAL")
    JOURNAL_PID=$(xdotool getwindowpid "$JOURNAL_WINDOW")
    [ -n "$JOURNAL_PID" ] && [ "$JOURNAL_PID" != "$old" ] ||
        fail "no new journal window's process after pid $old ended"
    JOURNAL_ADOPTED=1
    log "journal window started anew, pid $JOURNAL_PID"
}

# A digest of what a window shows, to tell when it changed without touching it.
window_digest() { import -window "$1" rgb:- 2>/dev/null | md5sum || true; }

# After e2e_begin: the journal window is ended too, whatever way the test leaves.
# Without errexit there: "(exit 1)" would end the handler before e2e_cleanup, and the desktop
# would outlive a failed test.
end_journal_on_exit()
{
    trap 'status=$?; set +e; stop_pid "$JOURNAL_PID"; (exit "$status"); e2e_cleanup' EXIT
}
