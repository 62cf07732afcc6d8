#!/usr/bin/env python3
"""Refuses an #include "..." that runs against the arrows between the parts of the build.

Each part builds into its own library and links only the parts below it; an include that
points upward would tie the parts together again. Usage: check-includes.py [SOURCE_ROOT]
(default: the folder above this script). Prints every offending file:line with its include
and exits with 1; exits with 0 when every include keeps to the rules.
"""

import os
import re
import sys

# The part of a file, first match wins.
PARTS = [
    ("host/", "host"),
    ("engine/", "engine"),
    ("framework/graphics/", "graphics"),
    ("framework/vst3/", "vst3"),
    ("framework/standalone/", "standalone"),
    ("framework/", "framework"),
    ("instrument/", "instrument"),
    ("editor/", "editor"),
    ("plugin/", "plugin"),
    ("app/", "app"),
    ("tools/", "tools"),
]

FRAMEWORK_PARTS = {"framework", "graphics", "vst3", "standalone"}
ABOVE_FRAMEWORK = {"instrument", "editor", "plugin", "app", "tools", "host"}

# The one graphics header the instrument may see: the editor delegate its class chain
# derives from. Everything else of the toolkit belongs to the editor.
CLASS_CHAIN_DELEGATE = "framework/graphics/IGraphicsEditorDelegate.h"

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def part_of(path):
    for prefix, part in PARTS:
        if path.startswith(prefix):
            return part
    return None


def violation(source, target_path):
    """Why `source` (a part) may not include `target_path`, or None when it may."""
    target = part_of(target_path)
    if target is None or target == source:
        return None
    if source == "engine":
        return "the engine builds alone and includes nothing of the other parts"
    if source in FRAMEWORK_PARTS and target in ABOVE_FRAMEWORK:
        return "the framework knows nothing of the %s" % target
    if source == "graphics" and target in {"vst3", "standalone"}:
        return "the graphics toolkit knows nothing of the format adapters"
    if {source, target} == {"vst3", "standalone"}:
        return ("the format adapters sit side by side and share only the framework below "
                "them")
    if source == "framework" and target == "standalone":
        return "the framework knows nothing of its format adapters"
    if source == "instrument" and target == "graphics" and target_path != CLASS_CHAIN_DELEGATE:
        return ("the instrument sees of the graphics toolkit only its editor delegate (%s)"
                % CLASS_CHAIN_DELEGATE)
    if source == "instrument" and target == "editor":
        return ("the instrument knows its editor only through instrument/editorview.h and the "
                "installer the plug-in sets")
    if source == "instrument" and target in {"tools", "host", "plugin"}:
        return "the instrument knows nothing of the %s" % target
    if source in {"editor", "plugin", "app"} and target == "host":
        return "only tools, tests and benchmarks use the host library"
    if source == "app" and target in {"plugin", "tools", "vst3"}:
        return ("the standalone program plays the instance through its own adapter, not "
                "through the %s" % target)
    if source == "host" and target in {"graphics", "editor", "plugin", "app", "tools"}:
        return ("the host library plays the instrument without an editor and knows nothing "
                "of the %s" % target)
    if source == "tools" and target == "instrument":
        return "tools reach the instrument through the bundle's factory or the host library"
    return None


def source_files(root):
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        if rel_folder == ".":
            # Build output, tests and benchmarks may include any part.
            dirs[:] = [d for d in dirs if d not in {"build", "tests", "bench"}
                       and not d.startswith(".")]
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel_folder, name))


def check(root):
    faults = []
    for rel in source_files(root):
        source = part_of(rel)
        if source is None:
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, start=1):
                match = INCLUDE.match(line)
                # A bare file name is a neighbour in the same folder.
                if not match or "/" not in match.group(1):
                    continue
                reason = violation(source, os.path.normpath(match.group(1)))
                if reason:
                    faults.append('%s:%d: #include "%s": %s'
                                  % (rel, number, match.group(1), reason))
    return faults


def main(argv):
    if len(argv) > 2:
        print("usage: check-includes.py [SOURCE_ROOT]", file=sys.stderr)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(__file__), "..")
    if not os.path.isdir(root):
        print("check-includes: no folder %s" % root, file=sys.stderr)
        return 2
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print("check-includes: %d include(s) against the arrows between the parts" % len(faults),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
