#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that every source file of the project carries its licence line.

Usage: check-licence.py SOURCE_ROOT [--add]

A source file (C++, Python, shell, CMake, under src, tools, tests, bench, fuzz, scripts and the top-level
CMakeLists.txt) has `SPDX-License-Identifier: GPL-3.0-or-later` in one of its first three lines, as a
comment of its language; a script keeps its #! line first. Prints the files without it and exits 1.
With --add, puts the line into those files instead.
"""
import os
import sys

FOLDERS = ["src", "tools", "tests", "bench", "fuzz", "scripts", "cmake", ".ci"]
TAG = "SPDX-License-Identifier: GPL-3.0-or-later"
SLASH = {".cpp", ".h", ".hpp", ".c", ".cc"}
HASH = {".py", ".sh", ".cmake", ".txt"}


def comment_for(path, first_line):
    name = os.path.basename(path)
    ext = os.path.splitext(name)[1]
    if ext in SLASH:
        return "// "
    if name == "CMakeLists.txt" or ext in {".py", ".sh", ".cmake"}:
        return "# "
    if ext == "" and first_line.startswith("#!"):
        return "# "
    return None


def source_files(root):
    yield os.path.join(root, "CMakeLists.txt")
    for folder in FOLDERS:
        base = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = [d for d in dirnames if d != "corpus" and not d.startswith(".")]
            for name in sorted(filenames):
                yield os.path.join(dirpath, name)


def main():
    root = sys.argv[1]
    add = "--add" in sys.argv[2:]
    missing = []
    for path in source_files(root):
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except (UnicodeDecodeError, FileNotFoundError):
            continue
        lines = text.split("\n")
        prefix = comment_for(path, lines[0] if lines else "")
        if prefix is None:
            continue
        if any(TAG in line for line in lines[:3]):
            continue
        missing.append(os.path.relpath(path, root))
        if add:
            at = 1 if lines and lines[0].startswith("#!") else 0
            lines.insert(at, prefix + TAG)
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
    if add:
        print(f"licence line added to {len(missing)} files")
        return 0
    for path in missing:
        print(f"{path}: no licence line ({TAG})")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
