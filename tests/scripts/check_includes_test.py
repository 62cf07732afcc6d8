#!/usr/bin/env python3
"""The include check on small fake source trees: a wrong arrow fails with its file:line and
include, an allowed one passes."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check-includes.py")

# A clean little tree: every part including what it may.
CLEAN_TREE = {
    "engine/voice.h": '#include "engine/eg.h"\n#include <cstdint>\n',
    "engine/voice.cpp": '#include "engine/voice.h"\n#include "antimidi2hz.inc"\n',
    "framework/IPlugPluginBase.h": '#include "framework/graphics/IGraphicsEditorDelegate.h"\n',
    "framework/graphics/IControl.h": '#include "framework/IPlugEditorDelegate.h"\n',
    "framework/vst3/IPlugVST3.h": '#include "framework/IPlugAPIBase.h"\n',
    "instrument/synth.h": ('#include "framework/vst3/IPlugVST3.h"\n'
                           '#include "framework/graphics/IGraphicsEditorDelegate.h"\n'),
    "instrument/tarn.h": '#include "engine/voice.h"\n#include "instrument/synth.h"\n',
    "host/offline.h": '#include "framework/IPlugMidi.h"\n#include "instrument/tarn.h"\n',
    "host/vst3host.h": '#include "framework/vst3/vst3_factory.h"\n',
    "host/render.cpp": '#include "host/render.h"\n#include "host/vst3host.h"\n',
    "editor/tarn.editor.cpp": ('#include "framework/graphics/IControls.h"\n'
                               '#include "instrument/tarn.h"\n'),
    "plugin/tarn_vst3.cpp": '#include "instrument/tarn.h"\n',
    "framework/standalone/IPlugJack.h": '#include "framework/IPlugDriver.h"\n',
    "app/tarn/main.cpp": ('#include "framework/standalone/IPlugJack.h"\n'
                          '#include "instrument/tarn.h"\n#include "editor/layout.h"\n'),
    "tools/factory-bank/main.cpp": '#include "host/offline.h"\n',
    "tools/tarn-render/main.cpp": '#include "host/listing.h"\n#include "host/render.h"\n',
    "tools/toolkit-demo/main.cpp": '#include "DemoArt.h"\n#include "framework/graphics/IGraphics.h"\n',
    # Tests, benchmarks and build output are not checked.
    "tests/engine/voice_test.cpp": '#include "instrument/tarn.h"\n',
    "bench/module_bench.cpp": '#include "host/vst3host.h"\n',
    "build/release/generated.h": '#include "instrument/tarn.h"\n',
}

# One wrong include per arrow the rules forbid: (file, include).
WRONG_ARROWS = [
    ("engine/voice.cpp", "instrument/params.h"),
    ("engine/oscbank.h", "framework/IPlugConstants.h"),
    ("framework/IPlugAPIBase.cpp", "instrument/tarn.h"),
    ("framework/IPlugFXP.cpp", "editor/tarn.editor.h"),
    ("framework/timer.cpp", "host/render.h"),
    ("framework/graphics/IGraphics.cpp", "framework/vst3/IPlugVST3.h"),
    ("framework/vst3/IPlugVST3.cpp", "instrument/synth.h"),
    ("instrument/synth.programs.cpp", "framework/graphics/IGraphics.h"),
    ("instrument/tarn.cpp", "framework/graphics/platform/X11Platform.h"),
    ("instrument/tarn.cpp", "tools/factory-bank/factory_programs.h"),
    ("instrument/tarn.cpp", "host/offline.h"),
    ("instrument/tarn.editor.cpp", "editor/panel.h"),
    ("tools/factory-bank/factory_programs.h", "instrument/tarn.h"),
    ("tools/tarn-render/main.cpp", "instrument/synth.h"),
    ("engine/voice.cpp", "host/offline.h"),
    ("framework/IPlugProcessor.cpp", "host/offline.h"),
    ("framework/vst3/IPlugVST3.cpp", "host/vst3host.h"),
    ("framework/graphics/IControl.cpp", "host/audiofile.h"),
    ("plugin/tarn_vst3.cpp", "host/offline.h"),
    ("editor/tarn.editor.cpp", "host/offline.h"),
    ("framework/standalone/IPlugJack.cpp", "framework/vst3/IPlugVST3.h"),
    ("framework/standalone/IPlugJack.cpp", "instrument/tarn.h"),
    ("framework/vst3/IPlugVST3.cpp", "framework/standalone/IPlugJack.h"),
    ("framework/IPlugAPIBase.cpp", "framework/standalone/IPlugJack.h"),
    ("framework/graphics/IGraphics.cpp", "framework/standalone/IPlugJack.h"),
    ("app/tarn/main.cpp", "host/offline.h"),
    ("app/tarn/main.cpp", "plugin/tarn_vst3.h"),
    ("app/tarn/main.cpp", "framework/vst3/IPlugVST3.h"),
    ("host/offline.cpp", "framework/graphics/IControls.h"),
    ("host/render.cpp", "tools/factory-bank/factory_programs.h"),
    ("host/offline.cpp", "plugin/tarn_vst3.h"),
]


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run_check(root):
    return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True,
                          check=False)


class CheckIncludesTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN_TREE)
            result = run_check(root)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(result.stdout, "")

    def test_each_wrong_arrow_fails_and_names_its_line(self):
        for path, include in WRONG_ARROWS:
            with self.subTest(path=path, include=include), tempfile.TemporaryDirectory() as root:
                files = dict(CLEAN_TREE)
                # The wrong include on line 3, behind lines the check must count.
                files[path] = '// comment\n#include <vector>\n#include "%s"\n' % include
                write_tree(root, files)
                result = run_check(root)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertEqual(result.stdout.splitlines()[0].split(": ")[0:2],
                                 ["%s:3" % path, '#include "%s"' % include])

    def test_every_fault_is_reported(self):
        with tempfile.TemporaryDirectory() as root:
            files = dict(CLEAN_TREE)
            files["engine/a.h"] = '#include "framework/IPlugMidi.h"\n'
            files["engine/b.h"] = '#include "engine/a.h"\n  #  include "instrument/tarn.h"\n'
            write_tree(root, files)
            result = run_check(root)
            self.assertEqual(result.returncode, 1)
            self.assertEqual([line.split(": ")[0] for line in result.stdout.splitlines()],
                             ["engine/a.h:1", "engine/b.h:2"])

    def test_missing_root_is_an_error_not_a_pass(self):
        with tempfile.TemporaryDirectory() as root:
            result = run_check(os.path.join(root, "nowhere"))
            self.assertEqual(result.returncode, 2)


if __name__ == "__main__":
    unittest.main()
