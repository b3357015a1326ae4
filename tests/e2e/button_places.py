#!/usr/bin/python3
"""Prints where a screen reader finds the buttons of one window of the program, relative to that
window, and the window's own size, in the units the accessibility bus gives both in:

    window WIDTH HEIGHT
    button X Y WIDTH HEIGHT NAME      (one line for each push button showing)

The window is found by its title among the program's windows on the AT-SPI bus.

Usage: button_places.py APPLICATION TITLE
"""
import sys

import pyatspi


def buttons(node, depth=0):
    if node is None or depth > 16:
        return
    if node.getRoleName() == "push button" and node.getState().contains(pyatspi.STATE_SHOWING):
        yield node
    for child in node:
        yield from buttons(child, depth + 1)


def main():
    application, title = sys.argv[1], sys.argv[2]
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or (app.name or "").lower() != application.lower():
            continue
        for window in app:
            if window is None or window.name != title:
                continue
            frame = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            print(f"window {frame.width} {frame.height}")
            for button in buttons(window):
                place = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                print(f"button {place.x - frame.x} {place.y - frame.y} {place.width} "
                      f"{place.height} {button.name}")
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
