"""The include-rule checker on small trees: which includes it lets pass and which it reports, and how,
from what each layer's CMakeLists.txt links; and the picture of the layers drawn from those links
(scripts/layer_map.py), which docs/architecture.md holds.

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

# A small tree: low (with a sub-layer low/sub that links low), two layers side by side grp/x and grp/y
# (grp itself is no layer), mid on low and grp/x, and on grp/y through its second target (made in a
# .cmake file beside its CMakeLists.txt), top on mid and low/sub. A folder with a CMakeLists.txt but no
# layer (other) and one without any (loose) hold a source each in some cases.
RULES = {
    "low/CMakeLists.txt": "# the floor; target_link_libraries(low PRIVATE mid) is only a comment\n"
                          "add_library(low STATIC A.cpp)\nvd_layer(low)\n",
    "low/sub/CMakeLists.txt": "add_library(low_sub STATIC S.cpp)\ntarget_link_libraries(low_sub PRIVATE low)\n"
                              "vd_layer(low_sub)\n",
    "grp/x/CMakeLists.txt": "add_library(grp_x STATIC X.cpp)\nvd_layer(grp_x)\n",
    "grp/y/CMakeLists.txt": "add_library(grp_y STATIC Y.cpp)\ntarget_link_libraries(grp_y PUBLIC grp_x)\n"
                            "vd_layer(grp_y)\n",
    "mid/CMakeLists.txt": "include(extra.cmake)\nadd_library(mid STATIC M.cpp)\n"
                          "target_link_libraries(mid PUBLIC low  # a comment after a link\n"
                          "  PRIVATE grp_x PkgConfig::X ${MORE_LIBS} \"#not a comment\")\nvd_layer(mid)\n",
    "mid/extra.cmake": "add_library(mid_base STATIC Base.cpp)\ntarget_link_libraries(mid_base PRIVATE grp_y)\n"
                       "vd_layer(mid_base)\n",
    "top/CMakeLists.txt": "add_executable(top main.cpp)\ntarget_link_libraries(top PRIVATE mid low_sub)\n"
                          "vd_layer(top)\n",
    "other/CMakeLists.txt": "add_custom_target(other)\n",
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
            ("mid/M.cpp", '#include "low/A.h"\n'),             # a linked layer
            ("mid/M.cpp", '#include "low/deep/B.h"\n'),        # a linked layer's sub-folder without a build file
            ("mid/M.cpp", '#include "grp/y/Y.h"\n'),           # linked by the layer's other target
            ("grp/y/Y.cpp", '#include "grp/x/X.h"\n'),
            ("mid/M.cpp", '#include "M.h"\n'),                 # beside the file
            ("low/deep/C.cpp", '#include "low/A.h"\n'),        # the same layer
            ("low/sub/S.cpp", '#include "low/A.h"\n'),         # a sub-layer including the parent it links
            ("top/main.cpp", '#include "mid/Face.h"\n'),
            ("top/main.cpp", '  #  include "low/sub/S.h"\n'),  # spacing inside the directive
            ("top/main.cpp", '#include <low/A.h>\n'),          # angle brackets: the system's, not read
            ("mid/M.cpp", '// #include "top/T.h"\n'),           # a comment
        ]
        for path, text in cases:
            with self.subTest(path=path, text=text):
                self.assertEqual(self.tree(path, text), (0, []))

    def test_breaches_are_reported_one_line_each(self):
        cases = [
            ("low/A.cpp", '#include "mid/M.h"\n',  # a link written in a comment is none
             'low/A.cpp:1: includes "mid/M.h": low links nothing of the tree'),
            ("low/A.cpp", '#include "low/sub/S.h"\n',  # a sub-layer above its parent
             'low/A.cpp:1: includes "low/sub/S.h": low links nothing of the tree'),
            ("mid/M.cpp", '\n#include "top/T.h"\n',
             'mid/M.cpp:2: includes "top/T.h": mid links only grp/x, grp/y, low'),
            ("mid/M.cpp", '#include "low/sub/S.h"\n',  # a linked layer, not its sub-layer
             'mid/M.cpp:1: includes "low/sub/S.h": mid links only grp/x, grp/y, low'),
            ("grp/x/X.cpp", '#include "grp/y/Y.h"\n',  # layers side by side
             'grp/x/X.cpp:1: includes "grp/y/Y.h": grp/x links nothing of the tree'),
            ("top/main.cpp", '#include "grp/x/X.h"\n',  # what a link links is not linked
             'top/main.cpp:1: includes "grp/x/X.h": top links only low/sub, mid'),
            ("top/main.cpp", '#include "low/A.h"\n',  # low/sub is linked, low is not
             'top/main.cpp:1: includes "low/A.h": top links only low/sub, mid'),
            ("mid/M.cpp", '#include "../top/T.h"\n',  # a relative path is resolved before it is judged
             'mid/M.cpp:1: includes "../top/T.h": mid links only grp/x, grp/y, low'),
            ("mid/M.cpp", '#include "../../etc/passwd"\n',
             'mid/M.cpp:1: includes "../../etc/passwd": a path out of the tree'),
            ("other/O.cpp", '#include "low/A.h"\n',
             'other/O.cpp: in no layer (no CMakeLists.txt calling vd_layer in its folder or above it)'),
            ("loose/L.cpp", '#include "low/A.h"\n',
             'loose/L.cpp: in no layer (no CMakeLists.txt calling vd_layer in its folder or above it)'),
        ]
        for path, text, line in cases:
            with self.subTest(path=path, text=text):
                self.assertEqual(self.tree(path, text), (1, [line]))

    def test_skipped_folders_and_build_trees_are_not_read(self):
        for path in ["tests/x/T.cpp", "build/gen/G.cpp", "mid/build-asan/G.cpp", "fuzz/F.cpp"]:
            with self.subTest(path=path):
                self.assertEqual(self.tree(path, '#include "top/T.h"\n'), (0, []))

    def test_a_build_file_that_cannot_be_read_is_reported(self):
        files = dict(RULES)
        files["mid/M.cpp"] = '#include "low/A.h"\n'
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            with open(os.path.join(root, "mid", "extra.cmake"), "wb") as f:
                f.write(b"\xff\xfe not text\n")
            done = subprocess.run([sys.executable, "-B", SCRIPT, "--root", root], capture_output=True, text=True)
        lines = done.stdout.splitlines()
        self.assertEqual(done.returncode, 1)
        self.assertTrue(lines[0].startswith("mid/extra.cmake: unreadable build file:"), lines)

    def test_unused_lists_the_links_no_include_takes(self):
        files = dict(RULES)
        files.update({h: "" for h in HEADERS})
        files.update({
            "low/sub/S.cpp": '#include "low/A.h"\n',
            "grp/y/Y.cpp": '#include "grp/x/X.h"\n',
            "mid/M.cpp": '#include "low/deep/B.h"\n#include "grp/y/Y.h"\n#include "top/T.h"\n',
            "top/T.cpp": '#include "mid/Face.h"\n',
        })
        self.assertEqual(run(files, "--unused"), (1, [
            "mid/CMakeLists.txt: links grp_x (grp/x), which no file of mid includes",
            "top/CMakeLists.txt: links low_sub (low/sub), which no file of top includes",
        ]))  # the breach (mid including top) uses nothing and is check's to report, not this listing's
        files["mid/M2.cpp"] = '#include "grp/x/X.h"\n'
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

    def test_layers_stand_in_tiers_above_what_they_link(self):
        code, picture, _ = self.picture({})
        self.assertEqual(code, 0)
        tiers = read_picture(picture)
        self.assertEqual([sorted(t) for t in tiers], [["top"], ["mid"], ["grp/y", "low/sub"], ["grp/x", "low"]],
                         picture)
        self.assertEqual(tiers[0]["top"], ["low/sub", "mid"])
        self.assertEqual(tiers[1]["mid"], ["grp/{x,y}", "low"])  # siblings folded
        self.assertEqual(tiers[3]["low"], ["(nothing", "of", "the", "tree)"])

    def test_links_that_go_round_are_refused(self):
        code, picture, err = self.picture({"low/CMakeLists.txt": "add_library(low STATIC A.cpp)\n"
                                                                 "target_link_libraries(low PRIVATE low_sub)\n"
                                                                 "vd_layer(low)\n"})
        self.assertEqual((code, picture), (1, []))
        self.assertIn("the links go round: low -> low/sub -> low", err)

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
