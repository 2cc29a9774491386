"""The process-state checker on small trees: what it lets pass against the allowed list and what it reports.

Run: VD_SOURCE_DIR=<source tree> /usr/bin/python3 -B -m unittest -v test_check_state
"""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VD_SOURCE_DIR", os.path.join(HERE, "..", ".."))
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "check_state.py")

ALLOWED = ("# header function kind reason\n"
           "core/Clock.h setDriver state one clock for the process\n"
           "core/Clock.h shared state the same clock\n"
           "ui/Label.h setText helper works on the label it is handed\n")
CLEAN = {
    "core/Clock.h": ("class Clock {\n public:\n  static void setDriver(Driver* d);\n"
                     "  static Clock& shared();\n  [[nodiscard]] static rl::ScopedRestorer setNowForTesting(double t);\n"
                     "};\n"),
    "ui/Label.h": "struct Label {\n  static void setText(Label& l, const std::string& t);\n};\n",
    "ui/Label.cpp": "Label& make() {\n  static rl::NoDestructor<Label> label;\n  return *label;\n}\n",
    # What tests keep is not judged.
    "tests/FakeClock.h": "struct FakeClock {\n  static void setNow(double t);\n  static FakeClock& shared();\n};\n",
}


def run(files, allowed=ALLOWED, *args):
    with tempfile.TemporaryDirectory() as root:
        for path, text in dict(files, **{"scripts/process_state.txt": allowed}).items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, "-B", SCRIPT, "--root", root, *args], capture_output=True,
                              text=True)
        return done.returncode, done.stdout.splitlines()


class CheckStateTest(unittest.TestCase):
    def test_a_tree_that_keeps_to_the_list_passes(self):
        self.assertEqual(run(CLEAN), (0, []))

    def test_what_the_list_does_not_allow_is_reported_where_it_is(self):
        cases = [
            ("a new static setter", "core/Net.h", "struct Net {\n  static void setProxy(std::string p);\n};\n",
             "core/Net.h:2: static setter setProxy is not in scripts/process_state.txt"),
            ("a new singleton accessor", "core/Net.h", "struct Net {\n  static Net& sharedNet();\n};\n",
             "core/Net.h:2: singleton accessor sharedNet is not in scripts/process_state.txt"),
            ("a current() accessor", "ui/Win.h", "struct Win {\n  static Win* current();\n};\n",
             "ui/Win.h:2: singleton accessor current is not in scripts/process_state.txt"),
            ("a test hook that restores nothing", "core/Net.h",
             "struct Net {\n  static void setHostForTesting(std::string h);\n};\n",
             "core/Net.h:2: test hook setHostForTesting returns nothing"),
            ("a bare never-destroyed new", "core/Net.cpp",
             "Net& net() {\n  static Net* n = new Net;  // never destroyed\n  return *n;\n}\n",
             "core/Net.cpp:2: a value kept for the process by a bare new"),
        ]
        for what, path, text, expected in cases:
            with self.subTest(what):
                code, lines = run(dict(CLEAN, **{path: text}))
                self.assertEqual(code, 1)
                self.assertTrue(any(line.startswith(expected) for line in lines), lines)

    def test_the_list_stays_exact_and_short(self):
        gone = dict(CLEAN, **{"ui/Label.h": "struct Label {};\n"})
        code, lines = run(gone)
        self.assertEqual(code, 1)
        self.assertIn("scripts/process_state.txt: ui/Label.h setText is no longer in the tree: take it off the list",
                      lines)

        many = {"core/S%d.h" % i: "struct S {\n  static S& shared();\n};\n" for i in range(10)}
        listed = "".join("core/S%d.h shared state reason %d\n" % (i, i) for i in range(10))
        code, lines = run(many, listed)
        self.assertEqual(code, 1)
        self.assertTrue(any("10 singleton accessors of kind state stay" in line for line in lines), lines)
        code, _ = run({k: v for k, v in many.items() if k != "core/S9.h"},
                      "".join(line + "\n" for line in listed.splitlines() if not line.startswith("core/S9.h")))
        self.assertEqual(code, 0)

    def test_a_malformed_list_is_refused(self):
        for text in ["core/Clock.h setDriver\n", "core/Clock.h setDriver sometimes a reason\n",
                     ALLOWED + "core/Clock.h shared state listed twice\n"]:
            with self.subTest(text):
                code, lines = run(CLEAN, text)
                self.assertEqual(code, 1)
                self.assertIn("unreadable allowed list", lines[0])


if __name__ == "__main__":
    unittest.main()
