#!/usr/bin/env bash
# The name field types the Russian letter of each key's position whatever layout the desktop has,
# dead keys and other Cyrillic layouts included. For each layout of the table the keys are
# pressed by key code: every key of the three letter rows plain, with Shift, with Caps Lock and
# with both, and then the key left of 1 (ё, refused as on any layout) in the same four states,
# each followed by a letter that a dead key left pending would spoil. The letter keys are pressed
# once more with AltGr, as the right Alt key and as the third level: they give their Russian
# letters. Every key without a Russian letter, plain and with Shift, must then leave the field as
# it was, letters and dead keys of the layout included, and a chosen few of them are each seen
# refused aloud. The field and the status line are read as a screen reader reads them.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin e2e_name_field_layouts "$1"

# name | setxkbmap arguments
readonly LAYOUTS=(
    "us|us"
    "ru|ru"
    "fr|fr"                            # AZERTY: a dead circumflex on the х key
    "de|de"                            # a dead circumflex left of 1
    "es|es"                            # dead accents on the х and э keys
    "us-intl|us -variant intl"         # dead accents on the э and ё keys
    "ua|ua"                            # і, ї and є on the ы, ъ and э keys
    "by|by"                            # ў and і on the щ and и keys
    "bg|bg"                            # б on the . key; the right Alt is plain Alt
    "bg-phonetic|bg -variant phonetic" # letters in other places, ю on the \ key
)

# X11 key codes of the three letter rows, left to right, and the letters they carry in Russian.
readonly LETTER_KEYS=(24 25 26 27 28 29 30 31 32 33 34 35
    38 39 40 41 42 43 44 45 46 47 48
    52 53 54 55 56 57 58 59 60)
readonly LOWER="йцукенгшщзхъфывапролджэячсмитьбю"
readonly UPPER="ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ"
readonly TLDE=49 SPACE=65 CAPS_LOCK=66 U_KEY=26 # у
readonly RIGHT_ALT=108 # AltGr, or plain Alt on layouts without a third level

# X11 key codes of the keys that carry no Russian letter but type on every layout: the digit row,
# \, the key right of ю and the key left of я.
readonly NO_LETTER_KEYS=(10 11 12 13 14 15 16 17 18 19 20 21 51 61 94)
# Those among them that some layout of the table makes a letter or a dead key of (de: a dead ´ on
# =, us-intl: a dead ^ on Shift+6, bg: б and ю), each to be heard refused.
readonly REFUSED_ALOUD=(21 shift+21 shift+15 51 shift+51 61 shift+61)

enable_accessibility
start_velmora
testee=$(wait_window "$E2E_TITLE_MAIN")

field_text() { screen_reader text "text" "Фамилия Имя Отчество"; }
status_line() { screen_reader description "status bar" "Строка состояния"; }

# expect_reading <what> <expected> <reader>: the reader gives the expected text once the program
# has taken every key press, or the test fails with the last thing it read.
expect_reading()
{
    local what=$1 expected=$2 reader=$3 got=""
    local end=$((SECONDS + E2E_DEADLINE))
    until got=$("$reader") && [ "$got" = "$expected" ]; do
        [ "$SECONDS" -lt "$end" ] || fail "$what holds \"$got\", not \"$expected\""
        sleep 0.2
    done
}

# every_letter_key [modifier+]: the key presses of all letter keys, with the modifier if given.
every_letter_key()
{
    local code
    for code in "${LETTER_KEYS[@]}"; do printf '%s%s\n' "${1:-}" "$code"; done
}

for row in "${LAYOUTS[@]}"; do
    layout=${row%%|*}
    read -ra arguments <<<"${row#*|}"
    log "$layout: setxkbmap ${arguments[*]}"
    setxkbmap "${arguments[@]}" || fail "setxkbmap ${arguments[*]} failed"

    # Clear the field; all four states of every letter key, a space between them; then the key
    # left of 1 in the four states, each time followed by у, and once more at the end.
    presses=$(
        echo End shift+Home BackSpace
        every_letter_key
        echo $SPACE
        every_letter_key shift+
        echo $SPACE $CAPS_LOCK
        every_letter_key
        echo $SPACE
        every_letter_key shift+
        echo $CAPS_LOCK
        echo $TLDE $U_KEY shift+$TLDE shift+$U_KEY
        echo $CAPS_LOCK $TLDE $U_KEY shift+$TLDE shift+$U_KEY $CAPS_LOCK
        echo $TLDE
    )
    activate "$testee"
    # shellcheck disable=SC2086 # a press a word
    xdotool key --delay 2 $presses
    expect_reading "$layout: the field" "$LOWER $UPPER $UPPER $LOWER""уУУу" field_text
    expect_reading "$layout: after the key left of 1 the status line" "Только русские буквы" status_line

    # AltGr as the right Alt key and as the third level, each with and without Shift.
    presses=$(
        echo End shift+Home BackSpace
        every_letter_key $RIGHT_ALT+
        echo $SPACE
        every_letter_key shift+$RIGHT_ALT+
        echo $SPACE
        every_letter_key ISO_Level3_Shift+
        echo $SPACE
        every_letter_key shift+ISO_Level3_Shift+
    )
    # shellcheck disable=SC2086 # a press a word
    xdotool key --delay 2 $presses
    expect_reading "$layout: the field after AltGr" "$LOWER $UPPER $LOWER $UPPER" field_text

    # No key without a Russian letter types anything, each followed by у, which a dead key left
    # pending would spoil.
    presses=$(
        echo End shift+Home BackSpace
        for code in "${NO_LETTER_KEYS[@]}"; do
            echo "$code $U_KEY shift+$code $U_KEY $RIGHT_ALT+$code $U_KEY"
        done
    )
    # shellcheck disable=SC2086 # a press a word
    xdotool key --delay 2 $presses
    field=""
    for _ in "${NO_LETTER_KEYS[@]}"; do field+="ууу"; done
    expect_reading "$layout: the field after the keys without a letter" "$field" field_text

    # Each of a few is refused aloud: у clears the status line, the key must bring the refusal
    # back. The field is read first, so that the refusal read is the key's and not an older one.
    for press in "${REFUSED_ALOUD[@]}"; do
        xdotool key --delay 2 $U_KEY "$press"
        field+="у"
        expect_reading "$layout: the field after $press" "$field" field_text
        expect_reading "$layout: after $press the status line" "Только русские буквы" status_line
    done
    shot "$layout"
done

log "closing the testee window ends the program"
keys "$testee" alt+F4
expect_exit_zero
log "passed"
