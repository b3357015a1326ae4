#!/usr/bin/env python3
"""Looks for names in the memory of a running process, as another process of the account would
read it through /proc/PID/mem were it allowed: every readable mapping, each name in UTF-8,
UTF-16 (little-endian, as Qt keeps its strings) and Windows-1251. Prints "NAME ENCODING" for each
name found; nothing where none is. Needs the right to read that memory (root, for a process that
is not dumpable).

Usage: find_in_memory.py PID NAME...
"""
import sys


def encodings(name):
    yield "utf-8", name.encode("utf-8")
    yield "utf-16", name.encode("utf-16-le")
    yield "windows-1251", name.encode("cp1251", errors="ignore")


def regions(pid):
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.split()
            if "r" not in fields[1]:
                continue
            start, end = (int(part, 16) for part in fields[0].split("-"))
            yield start, end


# A mapping larger than this is no heap of the program's own: AddressSanitizer's shadow memory
# and the allocators' reserves are terabytes of untouched pages.
LARGEST_MAPPING = 1 << 30
CHUNK = 16 << 20


def chunks(memory, start, end, overlap):
    """The mapping's bytes in chunks that overlap by `overlap`, so that no name is cut in two."""
    at = start
    while at < end:
        size = min(CHUNK + overlap, end - at)
        try:
            memory.seek(at)
            yield memory.read(size)
        except (OSError, ValueError, OverflowError, MemoryError):
            return  # a mapping that cannot be read, such as [vvar]
        at += CHUNK


def main():
    pid, names = sys.argv[1], sys.argv[2:]
    wanted = [(name, label, data) for name in names for label, data in encodings(name) if data]
    overlap = max(len(data) for _, _, data in wanted)
    found = set()
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as memory:
        for start, end in regions(pid):
            if end - start > LARGEST_MAPPING:
                continue
            for chunk in chunks(memory, start, end, overlap):
                for name, label, data in wanted:
                    if (name, label) not in found and data in chunk:
                        found.add((name, label))
    for name, label in sorted(found):
        print(f"{name} {label}")


if __name__ == "__main__":
    main()
