#!/usr/bin/env bash
# The testee and question windows at 100 % and at 150 % display scaling (96 and 144 dpi in the
# prefix's registry, as Windows' display settings set them): their client areas are the
# windows' own sizes times the scale, and they stay centred on the screen. The About window
# shows its picture at both scales: the JPEG needs Qt's image format plugin beside the program,
# and without it the picture's place stays plain green.
#
# Usage: scaling.sh <velmora.exe>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
win_begin win_scaling "$1"

# expect_client <window> <what> <width> <height> <scale in percent>: the client area's size,
# rounded as Qt rounds a scaled size, and its centre on the screen's. The frame's title bar
# lies above the client area, so the client's centre may sit lower by up to half of it.
expect_client()
{
    local window=$1 what=$2 percent=$5 WINDOW X Y WIDTH HEIGHT SCREEN
    local width=$((($3 * percent + 50) / 100)) height=$((($4 * percent + 50) / 100))
    eval "$(xdotool getwindowgeometry --shell "$window")"
    log "$what at $percent %: ${WIDTH}x$HEIGHT at $X,$Y"
    [ "$WIDTH" -eq "$width" ] && [ "$HEIGHT" -eq "$height" ] ||
        fail "$what at $percent % is ${WIDTH}x$HEIGHT, not ${width}x$height"
    local dx=$((X + WIDTH / 2 - 640)) dy=$((Y + HEIGHT / 2 - 400))
    [ "${dx#-}" -le 2 ] && [ "$dy" -ge -2 ] && [ "$dy" -le $((32 * percent / 100)) ] ||
        fail "$what at $percent % is not centred: its centre is $dx, $dy from the screen's"
}

# expect_about_picture <testee window> <scale in percent>: opens "О проекте" and waits for its
# picture (148×330 at 9,9 in the window) to hold a photograph's many colours, not the
# background's one; then closes the window.
expect_about_picture()
{
    local testee=$1 percent=$2 about colours=0 end
    click "$testee" $((394 * percent / 100)) $((314 * percent / 100)) # the "О проекте" button
    about=$(wait_window "$E2E_TITLE_ABOUT")
    local crop="$((148 * percent / 100))x$((330 * percent / 100))+$((9 * percent / 100))+$((9 * percent / 100))"
    end=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$end" ]; do
        colours=$(import -window "$about" -crop "$crop" +repage -format %k info: 2>/dev/null || echo 0)
        [ "${colours:-0}" -ge 200 ] && break
        sleep 0.5
    done
    shot "about-$percent"
    log "the About picture at $percent %: $colours colours"
    [ "${colours:-0}" -ge 200 ] ||
        fail "the About window's picture at $percent % has $colours colours: it is not drawn"
    keys "$about" Escape
    wait_unmapped "$about"
}

for dpi in 96 144; do
    percent=$((dpi * 100 / 96))
    "$WINE" reg add 'HKEY_CURRENT_USER\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
        /d "$dpi" /f >/dev/null 2>&1 || fail "could not set $dpi dpi"
    start_velmora
    testee=$(wait_window "$E2E_TITLE_MAIN")
    shot "testee-$percent"
    expect_client "$testee" "the testee window" 448 358 "$percent"
    expect_about_picture "$testee" "$percent"
    question=$(begin_test "$testee")
    shot "question-$percent"
    expect_client "$question" "the question window" 422 225 "$percent"
    # Ends the program and the prefix's server, so that the next start reads the new setting.
    "$WINESERVER" -k 2>/dev/null || true
    wait "$VELMORA_PID" 2>/dev/null || true
    VELMORA_PID=""
    "$WINESERVER" -w 2>/dev/null || true
done
log "passed"
echo "PASS: win_scaling"
