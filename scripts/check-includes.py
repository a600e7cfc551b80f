#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the include direction written in ARCHITECTURE.md.

Usage: check-includes.py SOURCE_ROOT QT_INCLUDE_DIR

1. A file under src/<folder>/ includes project headers only from its own folder or from folders below it
   in LAYERS.
2. A file outside a ui/ folder includes no header of a ui/ folder and no widget, web-engine, print or
   chart header of the toolkit (the core links Qt Core only).
3. tools/ (the authoring tool) follows rule 2.
Prints one line per violation and exits 1 when there is any.
"""
import os
import re
import sys

LAYERS = ["base", "store", "browse", "assembly", "paper", "answering", "stats", "classmode", "app"]
WIDGET_MODULES = ["QtGui", "QtWidgets", "QtWebEngineWidgets", "QtWebEngineCore", "QtPrintSupport",
                  "QtCharts", "QtWebChannel"]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def widget_headers(qt_dir):
    names = set()
    for module in WIDGET_MODULES:
        folder = os.path.join(qt_dir, module)
        if os.path.isdir(folder):
            names.update(os.listdir(folder))
            names.update(module + "/" + n for n in os.listdir(folder))
    return names


def check(root, qt_dir):
    widgets = widget_headers(qt_dir)
    if not widgets:
        print(f"check-includes: no toolkit headers under {qt_dir}")
        return 1
    faults = []
    for top in ("src", "tools"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                parts = rel.split(os.sep)
                in_ui = "ui" in parts[:-1]
                layer = parts[1] if top == "src" and len(parts) > 2 else None
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for kind, header in INCLUDE.findall(text):
                    target = header.split("/")
                    if kind == "<":
                        if not in_ui and rel != "src/main.cpp" and header in widgets:
                            faults.append(f"{rel}: widget header <{header}> outside a ui/ folder")
                        continue
                    if len(target) < 2 or target[0] not in LAYERS:
                        continue
                    if not in_ui and rel != "src/main.cpp" and "ui" in target[1:-1]:
                        faults.append(f'{rel}: window header "{header}" outside a ui/ folder')
                    if layer in LAYERS and LAYERS.index(target[0]) > LAYERS.index(layer):
                        faults.append(f'{rel}: "{header}" is above {layer} ({" < ".join(LAYERS)})')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(check(sys.argv[1], sys.argv[2]))
