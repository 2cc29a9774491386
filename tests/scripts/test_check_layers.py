"""The include-rule checker on small trees: which includes it lets pass and which it reports, and how; and
the picture of the layers drawn from the rules (scripts/layer_map.py), which docs/architecture.md holds.

Run: VD_SOURCE_DIR=<source tree> /usr/bin/python3 -B -m unittest -v test_check_layers
"""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VD_SOURCE_DIR", os.path.join(HERE, "..", ".."))
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "check_layers.py")
MAP_SCRIPT = os.path.join(SOURCE_DIR, "scripts", "layer_map.py")

# A small tree: low (with a sub-layer low/sub that may include low), a group of two layers grp/x and grp/y
# (grp itself has no rules), mid on low and the group, top on one header of mid and on low/sub.
RULES = {
    "low/INCLUDES": "# the floor\n",
    "low/sub/INCLUDES": "low\n",
    "grp/x/INCLUDES": "",
    "grp/y/INCLUDES": "grp/x\n",
    "mid/INCLUDES": "low   # a comment after an entry\n\ngrp\n",
    "top/INCLUDES": "mid/Face.h\nlow/sub\n",
}
HEADERS = ["low/A.h", "low/deep/B.h", "low/sub/S.h", "grp/x/X.h", "grp/y/Y.h", "mid/M.h", "mid/Face.h",
           "top/T.h"]


def write_tree(root, files):
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)


def run(files, *args):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        done = subprocess.run([sys.executable, "-B", SCRIPT, "--root", root, *args], capture_output=True,
                              text=True)
        return done.returncode, done.stdout.splitlines()


class CheckLayersTest(unittest.TestCase):
    def tree(self, source_path, text):
        files = dict(RULES)
        files.update({h: "" for h in HEADERS})
        files[source_path] = text
        return run(files)

    def test_allowed_includes_pass(self):
        cases = [
            ("mid/M.cpp", '#include "low/A.h"\n'),             # a listed folder
            ("mid/M.cpp", '#include "low/deep/B.h"\n'),        # a listed layer's sub-folder without rules
            ("mid/M.cpp", '#include "grp/x/X.h"\n'),           # a listed group: every layer in it
            ("grp/y/Y.cpp", '#include "grp/x/X.h"\n'),
            ("mid/M.cpp", '#include "M.h"\n'),                 # beside the file
            ("low/deep/C.cpp", '#include "low/A.h"\n'),        # the same rule file governs both
            ("low/sub/S.cpp", '#include "low/A.h"\n'),         # a sub-layer including its listed parent
            ("top/main.cpp", '#include "mid/Face.h"\n'),       # a single listed header
            ("top/main.cpp", '  #  include "low/sub/S.h"\n'),  # spacing inside the directive
            ("top/main.cpp", '#include <low/A.h>\n'),          # angle brackets: the system's, not read
            ("mid/M.cpp", '// #include "top/T.h"\n'),           # a comment
        ]
        for path, text in cases:
            with self.subTest(path=path, text=text):
                self.assertEqual(self.tree(path, text), (0, []))

    def test_breaches_are_reported_one_line_each(self):
        cases = [
            ("low/A.cpp", '#include "mid/M.h"\n',
             'low/A.cpp:1: includes "mid/M.h": low may include only nothing outside itself'),
            ("low/A.cpp", '#include "low/sub/S.h"\n',  # a sub-layer above its parent
             'low/A.cpp:1: includes "low/sub/S.h": low may include only nothing outside itself'),
            ("mid/M.cpp", '\n#include "top/T.h"\n',
             'mid/M.cpp:2: includes "top/T.h": mid may include only low, grp'),
            ("mid/M.cpp", '#include "low/sub/S.h"\n',  # a listed layer, not its sub-layer
             'mid/M.cpp:1: includes "low/sub/S.h": mid may include only low, grp'),
            ("grp/x/X.cpp", '#include "grp/y/Y.h"\n',  # layers side by side in a group
             'grp/x/X.cpp:1: includes "grp/y/Y.h": grp/x may include only nothing outside itself'),
            ("top/main.cpp", '#include "mid/M.h"\n',  # the one header of mid that is listed is another
             'top/main.cpp:1: includes "mid/M.h": top may include only mid/Face.h, low/sub'),
            ("top/main.cpp", '#include "low/A.h"\n',  # low/sub is listed, low is not
             'top/main.cpp:1: includes "low/A.h": top may include only mid/Face.h, low/sub'),
            ("top/main.cpp", '#include "mid/FaceExtra.h"\n',  # a listed header is no prefix of names
             'top/main.cpp:1: includes "mid/FaceExtra.h": top may include only mid/Face.h, low/sub'),
            ("mid/M.cpp", '#include "../top/T.h"\n',  # a relative path is resolved before it is judged
             'mid/M.cpp:1: includes "../top/T.h": mid may include only low, grp'),
            ("mid/M.cpp", '#include "../../etc/passwd"\n',
             'mid/M.cpp:1: includes "../../etc/passwd": a path out of the tree'),
            ("other/O.cpp", '#include "low/A.h"\n',
             'other/O.cpp: no INCLUDES file in its folder or above it'),
        ]
        for path, text, line in cases:
            with self.subTest(path=path, text=text):
                self.assertEqual(self.tree(path, text), (1, [line]))

    def test_skipped_folders_and_build_trees_are_not_read(self):
        for path in ["tests/x/T.cpp", "build/gen/G.cpp", "mid/build-asan/G.cpp", "fuzz/F.cpp"]:
            with self.subTest(path=path):
                self.assertEqual(self.tree(path, '#include "top/T.h"\n'), (0, []))

    def test_a_rule_file_that_is_no_list_of_paths_is_reported(self):
        for entry in ["/usr/include", "../up", "two words"]:
            with self.subTest(entry=entry):
                files = dict(RULES)
                files["mid/INCLUDES"] = entry + "\n"
                files["mid/M.cpp"] = '#include "low/A.h"\n'
                code, lines = run(files)
                self.assertEqual(code, 1)
                self.assertTrue(lines[0].startswith("mid/INCLUDES: unreadable rule file: line 1:"), lines)


    def test_unused_lists_the_edges_no_include_takes(self):
        files = dict(RULES)
        files.update({h: "" for h in HEADERS})
        files.update({
            "low/sub/S.cpp": '#include "low/A.h"\n',
            "grp/y/Y.cpp": '#include "grp/x/X.h"\n',
            "mid/M.cpp": '#include "low/deep/B.h"\n#include "grp/x/X.h"\n#include "top/T.h"\n',
            "top/T.cpp": '#include "mid/Face.h"\n',
        })
        self.assertEqual(run(files, "--unused"), (1, [
            'mid/INCLUDES: "grp" reaches grp/y, which no file of mid includes',  # a group, partly used
            'top/INCLUDES: "low/sub" is not used',
        ]))  # the breach (mid including top) uses nothing and is check's to report, not this listing's
        files["mid/M2.cpp"] = '#include "grp/y/Y.h"\n'
        files["top/T2.cpp"] = '#include "low/sub/S.h"\n'
        self.assertEqual(run(files, "--unused"), (0, []))


def read_picture(picture):
    """The tiers of a picture, top first, each {layer: its entries as shown}."""
    tiers = []
    for line in picture:
        if line.startswith("tier") or " | " not in line:
            continue
        number, rest = line[:7].strip(), line[10:]
        if number:
            tiers.append({})
        if not rest.startswith(" "):
            name, *entries = rest.split()
            tiers[-1][name] = entries
        else:  # a continued line
            tiers[-1][list(tiers[-1])[-1]] += rest.split()
    return tiers


class LayerMapTest(unittest.TestCase):
    def picture(self, files, *args, root=None):
        """(exit status, lines of the standard output, standard error) of layer_map.py on the small tree
        with the files; a page given to --check or --update is named from the top of the tree."""
        if root is None:
            with tempfile.TemporaryDirectory() as root:
                return self.picture(files, *args, root=root)
        tree = dict(RULES)
        tree.update({h: "" for h in HEADERS})
        tree.update(files)
        write_tree(root, tree)
        args = list(args[:1]) + [os.path.join(root, a) for a in args[1:]]
        done = subprocess.run([sys.executable, "-B", MAP_SCRIPT, "--root", root] + args,
                              capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines(), done.stderr

    def test_layers_stand_in_tiers_above_what_they_include(self):
        code, picture, _ = self.picture({"mid/INCLUDES": "low\ngrp\nnowhere\n"})
        self.assertEqual(code, 0)
        tiers = read_picture(picture)
        self.assertEqual([sorted(t) for t in tiers], [["top"], ["mid"], ["grp/y", "low/sub"], ["grp/x", "low"]],
                         picture)
        self.assertEqual(tiers[0]["top"], ["mid/Face.h", "low/sub"])
        self.assertEqual(tiers[1]["mid"], ["low", "grp", "nowhere?"])  # an entry naming nothing is marked
        self.assertEqual(tiers[3]["low"], ["(nothing", "of", "the", "tree)"])
        self.assertIn("grp = grp/x grp/y", picture)  # what a group entry stands for

    def test_rules_that_go_round_are_refused(self):
        code, picture, err = self.picture({"low/INCLUDES": "top\n"})
        self.assertEqual((code, picture), (1, []))
        self.assertIn("the rules go round: low -> top -> low", err)

    def test_a_page_holds_the_picture_between_its_markers(self):
        marked = ("# Map\n<!-- layer map: scripts/layer_map.py --update -->\n```text\n%s```\n"
                  "<!-- end of layer map -->\nafter\n")
        _, drawn, _ = self.picture({})
        current = marked % ("\n".join(drawn) + "\n")
        stale = marked % "an old picture\n"
        cases = [("the rules' picture", current, 0), ("an old picture", stale, 1), ("no markers", "# Map\n", 1)]
        for name, page, status in cases:
            with self.subTest(name):
                self.assertEqual(self.picture({"a.md": page}, "--check", "a.md")[0], status)
        with tempfile.TemporaryDirectory() as root:
            self.assertEqual(self.picture({"a.md": stale}, "--update", "a.md", root=root)[0], 0)
            with open(os.path.join(root, "a.md"), encoding="utf-8") as f:
                self.assertEqual(f.read(), current)  # the text around the markers kept

    def test_the_architecture_page_shows_the_trees_rules(self):
        page = os.path.join(SOURCE_DIR, "docs", "architecture.md")
        done = subprocess.run([sys.executable, "-B", MAP_SCRIPT, "--root", SOURCE_DIR, "--check", page],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    unittest.main()
