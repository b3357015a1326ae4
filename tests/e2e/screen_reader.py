"""Reaches the running Velmora over the accessibility bus, as a screen reader does.

    screen_reader.py press ROLE NAME        presses the control through its first action
    screen_reader.py text ROLE NAME         prints the control's text
    screen_reader.py description ROLE NAME  prints the control's description

ROLE is an AT-SPI role name ("push button", "menu item", "text", "status bar"); NAME the
control's accessible name, exactly. Run with Debian's own python3, which has python3-pyatspi.
"""

import os
import sys
import time

import pyatspi

APPLICATION = "Velmora"
# Generous: a loaded machine may be slow, and the deadline is only there to end a broken run.
DEADLINE = float(os.environ.get("E2E_DEADLINE", "30"))
# Orca presses a button with one D-Bus call and waits for its reply; a call that has not
# returned after this long is hanging (the bus gives up after 15 s or more). A hang check, not a
# timing goal.
HANG = 5.0


def fail(message):
    print(f"screen_reader.py: {message}", file=sys.stderr)
    sys.exit(1)


def find(role, name):
    """The first control of the program with that role and name, hidden ones included."""
    matches = lambda acc: acc is not None and acc.getRoleName() == role and acc.name == name
    end = time.monotonic() + DEADLINE
    while True:
        # The program registers with the accessibility bus as it starts: look again until then.
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == APPLICATION:
                found = pyatspi.findDescendant(app, matches, True)
                if found is not None:
                    return found
        if time.monotonic() > end:
            fail(f'no {role} "{name}" in {APPLICATION} after {DEADLINE:.0f} s')
        time.sleep(0.2)


def press(acc):
    action = acc.queryAction()
    name, what = acc.name, action.getName(0)  # asked first: the press may end the program
    started = time.monotonic()
    try:
        action.doAction(0)
    except Exception as error:  # the bus's timeout, or the program gone
        fail(f'pressing "{name}" failed after {time.monotonic() - started:.1f} s: {error}')
    took = time.monotonic() - started
    if took > HANG:
        fail(f'pressing "{name}" returned only after {took:.1f} s: it waited for a window')
    print(f'pressed "{name}" ({what}), returned after {took:.2f} s')


def main(argv):
    if len(argv) != 4 or argv[1] not in ("press", "text", "description"):
        fail(__doc__)
    command, role, name = argv[1:]
    acc = find(role, name)
    if command == "press":
        press(acc)
    elif command == "text":
        print(acc.queryText().getText(0, -1))
    else:
        print(acc.description)


if __name__ == "__main__":
    main(sys.argv)
