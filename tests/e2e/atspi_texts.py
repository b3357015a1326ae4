#!/usr/bin/python3
"""Prints what a screen reader can read in one window of the program: the name, and the text
where there is one, of every element, one a line. The window is found by its title among the
program's windows on the AT-SPI bus.

Usage: atspi_texts.py APPLICATION TITLE
"""
import sys

import pyatspi


def print_texts(node, depth=0):
    if node is None or depth > 12:
        return
    line = node.name or ""
    try:
        text = node.queryText().getText(0, -1)
        if text and text != line:
            line += (" " if line else "") + text
    except NotImplementedError:
        pass
    if line:
        print(line)
    for child in node:
        print_texts(child, depth + 1)


def main():
    application, title = sys.argv[1], sys.argv[2]
    found = False
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or (app.name or "").lower() != application.lower():
            continue
        for window in app:
            if window is not None and window.name == title:
                found = True
                print_texts(window)
    return 0 if found else 1


if __name__ == "__main__":
    sys.exit(main())
