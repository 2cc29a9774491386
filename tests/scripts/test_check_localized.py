"""The check that the tree reads its localized texts one way (scripts/check_localized.py), on small trees:
which helpers it reports, and what it lets pass.

Run: VD_SOURCE_DIR=<source tree> /usr/bin/python3 -B -m unittest -v test_check_localized
"""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VD_SOURCE_DIR", os.path.join(HERE, "..", ".."))
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "check_localized.py")

HOME = {
    "platform/core/Bundle.h": "namespace core {\nstd::string localized(std::string_view key);\n}\n",
    "platform/core/Bundle.cpp": "namespace core {\nstd::string localized(std::string_view key) {\n"
                                "  return Bundle::main().localizedString(key);\n}\n}\n",
}
SECOND = "a second localized(): use core::localized (platform/core/Bundle.h)"


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**HOME, **files}.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, "-B", SCRIPT, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines()


class CheckLocalizedTest(unittest.TestCase):
    def test_second_helpers_are_reported_where_they_stand(self):
        cases = [
            ("a file-local copy",
             "namespace {\n\nstd::string localized(const char* key) { return core::Bundle::main()."
             "localizedString(key); }\n}\n", 3, SECOND),
            ("a static member", "class A {\n public:\n  static std::string localized(const char* key);\n};\n",
             3, SECOND),
            ("a member defined out of its class",
             "#include \"A.h\"\nstd::string A::localized(const char* key) {\n  return x;\n}\n", 2, SECOND),
            ("a lambda", "void f() {\n  auto localized = [](const char* k) { return k; };\n}\n", 2, SECOND),
            ("a reference return", "const std::string& localized(std::string_view key);\n", 1, SECOND),
            ("the same helper under another name",
             "static std::string text(const char* key) {\n  return core::Bundle::main().localizedString(key);\n}\n",
             1, "text() only calls Bundle::main().localizedString: use core::localized"),
        ]
        for name, text, line, what in cases:
            for path in ["screens/x/Foo.cpp", "tests/screens/x/FooTest.cpp"]:
                with self.subTest(name, path=path):
                    self.assertEqual(run({path: text}), (1, ["%s:%d: %s" % (path, line, what)]))

    def test_uses_and_other_helpers_pass(self):
        cases = [
            ("calls", "void f() {\n  show(core::localized(\"alertTitle\"));\n  return core::localized(\"x\");\n"
                      "  const std::string t = core::localized(\"y\");\n  a ? core::localized(\"a\")\n"
                      "    : core::localized(\"b\");\n  else core::localized(\"z\");\n}\n"),
            ("comments and texts", "// std::string localized(const char* key);\n"
                                   "/* auto localized = [] {}; */\nconst char* k = \"std::string localized(\";\n"),
            ("a helper that does more than forward",
             "std::string title(const char* key) { return core::Bundle::main().localizedString(key, \"T\"); }\n"),
            ("a name that only begins the same", "std::string localizedTitle(int n);\n"),
        ]
        for name, text in cases:
            with self.subTest(name):
                self.assertEqual(run({"screens/x/Foo.cpp": text}), (0, []))

    def test_build_trees_are_not_read(self):
        copy = "std::string localized(const char* key);\n"
        for path in ["build/gen/G.cpp", "screens/build-asan/G.cpp", ".git/x/G.h"]:
            with self.subTest(path=path):
                self.assertEqual(run({path: copy}), (0, []))


if __name__ == "__main__":
    unittest.main()
