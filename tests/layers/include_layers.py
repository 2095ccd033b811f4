#!/usr/bin/env python3
"""Checks that the code's folders include one another one way only.

Every folder of platform/, config/ and src/ has a place in LAYERS, lowest first; a file may include
headers of its own folder and of folders listed before it, never of a folder listed after it. So
the folder graph has no cycle, and a new include that would make one fails here with the file and
line. app_core.h is the framework core's inside: only platform/app includes it.

Usage: include_layers.py <source root>
"""
import os
import re
import sys

LAYERS = [
    "platform/base",
    "platform/web",
    "platform/app",
    "platform/window",
    "platform/commands",
    "platform/plugins/instance",
    "platform/plugins/updater",
    "platform/plugins/basic",
    "platform/headless",
    "platform/gtk",
    "config",
    "src/link",
    "src/update",
    "src/windows",
    "src/shell",
    "src/main",
]
PRIVATE = {"platform/app/app_core.h": "platform/app"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The layer folder a repository path belongs to, or None outside the checked folders."""
    best = None
    for layer in LAYERS:
        if path == layer or path.startswith(layer + "/"):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def includes(root, tops):
    """Every quoted #include of the C++ files under the `tops` folders: (file, line number, header)."""
    for top in tops:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                with open(os.path.join(root, path), encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m:
                            yield path, number, m.group(1)


def main(root):
    rank = {layer: i for i, layer in enumerate(LAYERS)}
    problems = []
    for path, number, target in includes(root, ("platform", "config", "src")):
        here = folder_of(path)
        if here is None:
            problems.append(f"{path}: folder has no place in the layer list")
            continue
        there = folder_of(target)
        if there is not None and there != here and rank[there] > rank[here]:
            problems.append(f"{path}:{number}: {here} includes {target} of {there}, a layer above it")
    for path, number, target in includes(root, ("platform", "config", "src", "tests", "bench", "fuzz")):
        owner = PRIVATE.get(target)
        if owner and folder_of(path) != owner:
            problems.append(f"{path}:{number}: {target} is private to {owner}")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layer order, lowest first: {', '.join(LAYERS)}")
        return 1
    print(f"includes run one way through {len(LAYERS)} folders")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
