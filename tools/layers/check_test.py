#!/usr/bin/env python3
"""Tests of the layer check on small trees of its own."""

import io
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check  # noqa: E402

RULES = """\
forbid engine game tools tests
forbid game   tools tests
allow  engine/entry.cpp game  the entry starts the game
"""


class LayerCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.rules = self.write("rules.txt", RULES)
        # A clean tree: every include points down, the entry uses its exception.
        self.write("engine/gr/gr.h", '#include <cstdint>\n#include "engine/base.h"\n')
        self.write("engine/entry.cpp", '#include "game/main/main.h"\n')
        self.write("game/main/main.h", '#include "engine/gr/gr.h"\n')
        self.write("tools/t.cpp", '#include "game/main/main.h"\n#include "tests/x.h"\n')

    def tearDown(self):
        self.dir.cleanup()

    def write(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        return path

    def run_check(self, *extra):
        out = io.StringIO()
        with redirect_stdout(out):
            status = check.main(["--source", self.root, "--rules", self.rules, *extra])
        return status, out.getvalue()

    def test_a_clean_tree_passes(self):
        status, out = self.run_check()
        self.assertEqual(status, 0, out)

    def test_an_upward_include_fails_with_its_place(self):
        cases = [
            ("engine/map/map.cpp", '#include "game/ui/ui.h"\n', "engine/map/map.cpp:2:"),
            ("engine/gr/rec.h", '#  include <tests/support/x.h>\n', "engine/gr/rec.h:2:"),
            ("game/ui/ui.cpp", '#include "tools/matwrite/m.h"\n', "game/ui/ui.cpp:2:"),
        ]
        for rel, line, where in cases:
            with self.subTest(rel):
                path = self.write(rel, "// a file\n" + line)
                status, out = self.run_check()
                os.remove(path)
                self.assertEqual(status, 1)
                self.assertIn(where, out)

    def test_the_exception_holds_for_its_file_and_folder_only(self):
        # The entry may include game/ but not tools/; another engine file
        # may not include game/.
        self.write("engine/entry.cpp", '#include "game/main/main.h"\n#include "tools/t.h"\n')
        self.write("engine/other.cpp", '#include "game/main/main.h"\n')
        status, out = self.run_check()
        self.assertEqual(status, 1)
        self.assertIn("engine/entry.cpp:2:", out)
        self.assertIn("engine/other.cpp:1:", out)
        self.assertNotIn("engine/entry.cpp:1:", out)

    def test_an_unused_exception_fails(self):
        self.write("engine/entry.cpp", '#include "engine/gr/gr.h"\n')
        status, out = self.run_check()
        self.assertEqual(status, 1)
        self.assertIn("no longer does", out)

    def test_link_cycles_are_reported_and_outside_names_ignored(self):
        links = self.write("links.txt", "tl_a: tl_b Threads::Threads\ntl_b: tl_c\ntl_c: tl_a\n"
                                        "tl_d: tl_a tl_d\ntl_e: tl_f\ntl_f:\n")
        status, out = self.run_check("--links", links)
        self.assertEqual(status, 1)
        self.assertIn("link cycle: tl_a <-> tl_b <-> tl_c", out)
        self.assertEqual(out.count("link cycle"), 1, out)
        acyclic = self.write("acyclic.txt", "tl_a: tl_b\ntl_b: tl_c\ntl_c:\n")
        status, out = self.run_check("--links", acyclic)
        self.assertEqual(status, 0, out)


if __name__ == "__main__":
    unittest.main()
