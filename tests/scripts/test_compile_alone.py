"""Which sources the compile-alone check picks after a change (scripts/compile_alone.py --since): the
changed ones and those that include a changed header of the tree, directly or through other headers, on
a small git tree; and how it refuses what is no commit.

Run: VD_SOURCE_DIR=<source tree> /usr/bin/python3 -B -m unittest -v test_compile_alone
"""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VD_SOURCE_DIR", os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "scripts"))
import compile_alone  # noqa: E402

# low/B.h is included by low/A.h ("B.h", beside it), which mid/M.cpp includes from the top of the tree;
# top/T.cpp includes only mid/M.h of the tree; the guarded headers cyc/P.h and cyc/Q.h include each other,
# and cyc/P.h also cyc/R.h; cyc/C.cpp includes cyc/P.h, cyc/D.cpp cyc/Q.h.
FILES = {
    "low/B.h": "#pragma once\n",
    "low/A.h": '#pragma once\n#include "B.h"\n#include <vector>\n',
    "mid/M.h": "#pragma once\n",
    "mid/M.cpp": '#include "mid/M.h"\n  #  include "low/A.h"\n',
    "top/T.cpp": '#include "mid/M.h"\n#include <low/B.h>\n',  # angle brackets: not the tree's
    "cyc/P.h": '#pragma once\n#include "cyc/Q.h"\n#include "cyc/R.h"\n',
    "cyc/R.h": "#pragma once\n",
    "cyc/Q.h": '#pragma once\n#include "cyc/P.h"\n',
    "cyc/C.cpp": '#include "cyc/P.h"\n',
    "cyc/D.cpp": '#include "cyc/Q.h"\n',
    "CMakeLists.txt": "project(x)\n",
}
SOURCES = ["cyc/C.cpp", "cyc/D.cpp", "mid/M.cpp", "top/T.cpp"]


def git(root, *args):
    subprocess.run(["git", "-C", root, *args], check=True, capture_output=True)


class CompileAloneSinceTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        for path, text in FILES.items():
            self.write(path, text)
        git(self.root, "init", "-q")
        git(self.root, "add", "-A")
        git(self.root, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m", "base")

    def tearDown(self):
        self.dir.cleanup()

    def write(self, path, text):
        os.makedirs(os.path.join(self.root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(self.root, path), "w", encoding="utf-8") as f:
            f.write(text)

    def picked(self):
        items = [(s, self.root, []) for s in SOURCES]
        changed = compile_alone.changed_since(self.root, "HEAD")
        return [item[0] for item in compile_alone.affected(self.root, items, changed)]

    def test_picks_what_a_change_reaches(self):
        cases = [
            ("nothing changed", {}, []),
            ("a header two includes down", {"low/B.h": "#pragma once\nint b;\n"}, ["mid/M.cpp"]),
            ("a source itself", {"mid/M.cpp": '#include "mid/M.h"\n'}, ["mid/M.cpp"]),
            ("a header in an include cycle", {"cyc/Q.h": "#pragma once\nint q;\n"}, ["cyc/C.cpp", "cyc/D.cpp"]),
            ("a header past a cycle", {"cyc/R.h": "#pragma once\nint r;\n"}, ["cyc/C.cpp", "cyc/D.cpp"]),
            ("a build file only", {"CMakeLists.txt": "project(y)\n"}, []),
            ("a new header, once included", {"mid/New.h": "#pragma once\n",
                                             "mid/M.h": '#pragma once\n#include "New.h"\n'},
             ["mid/M.cpp", "top/T.cpp"]),
        ]
        for name, edits, expected in cases:
            with self.subTest(name):
                for path, text in edits.items():
                    self.write(path, text)
                self.assertEqual(self.picked(), expected)
                git(self.root, "checkout", "-q", "--", ".")
                git(self.root, "clean", "-qfd")

    def test_refuses_what_is_no_commit(self):
        with self.assertRaisesRegex(ValueError, "no-such-ref is no commit"):
            compile_alone.changed_since(self.root, "no-such-ref")
        done = subprocess.run([sys.executable, "-B", os.path.join(SOURCE_DIR, "scripts", "compile_alone.py"),
                               self.root, "--since"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        self.assertIn("--since takes a commit", done.stderr)


if __name__ == "__main__":
    unittest.main()
