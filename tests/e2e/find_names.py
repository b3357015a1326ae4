#!/usr/bin/python3
"""Prints every file under a folder that holds any of the names given, in UTF-8, UTF-16 or
Windows-1251: where someone searching the folder's files for a testee would find one. Prints
nothing where none does.

Usage: find_names.py FOLDER NAME...
"""
import os
import sys


def main():
    folder, names = sys.argv[1], sys.argv[2:]
    forms = [name.encode(encoding) for name in names for encoding in ("utf-8", "utf-16-le", "cp1251")]
    for root, _, files in os.walk(folder):
        for file in files:
            path = os.path.join(root, file)
            try:
                with open(path, "rb") as stream:
                    data = stream.read()
            except OSError:
                continue
            if any(form in data for form in forms):
                print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
