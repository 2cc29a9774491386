#!/usr/bin/python3
"""Checks the include rules of the tree's folders (the layers of docs/architecture.md: what may include what).

The rules are the build's own: every library folder, and main/, is a layer, and its CMakeLists.txt says
what the layer sees by what its targets link. A layer's CMakeLists.txt (or a .cmake file beside it that
it includes) makes its targets, calls vd_layer(<target>) for each, and names in
target_link_libraries(<target> ...) every library of the tree whose headers its sources include:

  add_library(vd_notes STATIC Notes.cpp)
  target_link_libraries(vd_notes PUBLIC vd_widgets PRIVATE vd_app vd_core PkgConfig::X)
  vd_layer(vd_notes)

A folder with a CMakeLists.txt is a layer of its own, apart from the folder above it (ui/gtk beside ui);
a folder without one belongs to the nearest layer above it (ui/detail to ui). A file of a layer may
include the files of its own layer and those of every layer whose target its layer's targets link
(PUBLIC or PRIVATE). A link to anything else (a package, a variable) says nothing here. The build holds
the same lists (cmake/VdLayers.cmake: a library shows only its own headers); this check reads them
before any build, and stricter: the build also lets a file see what its links link PUBLIC.

Read: every CMakeLists.txt and .cmake file below the top folders, comments left out; a call's words
are taken as written (a target named through a variable is not seen). Scanned: every .h, .hpp, .c and
.cpp below the top folders, except those named in SKIPPED (tests, benchmarks, fuzzers and tools are no
layers of the application) and build trees (a folder holding a CMakeCache.txt, or named build* or .*).
Only quoted includes ("x/y.h") are read, each resolved next to the including file first, then from the
top of the tree; an include that resolves to no file of the tree (a generated header) is checked by the
path it writes.

Fails (exit status 1) with one line per breach:
  app/Foo.cpp:12: includes "screens/x.h": app links only bank, dao, ...
and one line per source in no layer (the nearest CMakeLists.txt in its folder or above it calls no
vd_layer). Exit status 0 and no output when the tree keeps its rules.

With --unused it lists instead each link to a layer that no file of the linking layer includes, one
line each, and fails (exit status 1) when there is any:
  app/CMakeLists.txt: links vd_statistics (statistics), which no file of app includes

Usage: check_layers.py [--root DIR] [--unused]   (default root: the tree this script is in)
"""

import os
import re
import sys

SKIPPED = {"tests", "bench", "fuzz", "tools", "docs", "cmake", "scripts"}
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
CALL = re.compile(r"\b(vd_layer|target_link_libraries)\s*\(([^()]*)\)", re.S)
# A build file is a short text: anything longer is not one of ours.
MAX_BUILD_FILE_BYTES = 256 * 1024


def is_build_tree(root, rel):
    name = os.path.basename(rel)
    return name.startswith("build") or name.startswith(".") or os.path.exists(
        os.path.join(root, rel, "CMakeCache.txt"))


def without_comments(text):
    """CMake text with its line comments blanked (a "#" inside a quoted argument is kept)."""
    out = []
    for line in text.split("\n"):
        quoted = False
        for i, c in enumerate(line):
            if c == '"' and (i == 0 or line[i - 1] != "\\"):
                quoted = not quoted
            elif c == "#" and not quoted:
                line = line[:i]
                break
        out.append(line)
    return "\n".join(out)


class Tree:
    """The layers of a tree: each layer folder's targets, what they link, and the tree's sources."""

    def __init__(self, root):
        self.root = root
        self.build_folders = set()  # folders with a CMakeLists.txt
        self.targets = {}           # layer folder -> its targets, in the order vd_layer names them
        self.links = {}             # layer folder -> [(target, linked word)] in the order written
        self.problems = []
        self.sources = []
        for top in sorted(os.listdir(root)):
            if top in SKIPPED or not os.path.isdir(os.path.join(root, top)) or is_build_tree(root, top):
                continue
            for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
                rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
                dirnames[:] = sorted(d for d in dirnames if not is_build_tree(root, rel_dir + "/" + d))
                if "CMakeLists.txt" in filenames:
                    self.build_folders.add(rel_dir)
                    self.read_build_files(rel_dir, sorted(f for f in filenames
                                                          if f == "CMakeLists.txt" or f.endswith(".cmake")))
                self.sources += [rel_dir + "/" + f for f in sorted(filenames) if f.endswith(SOURCE_SUFFIXES)]
        self.layer_of_target = {t: folder for folder, ts in self.targets.items() for t in ts}

    def read_build_files(self, folder, names):
        calls = []
        for name in names:
            path = os.path.join(self.root, folder, name)
            try:
                if os.path.getsize(path) > MAX_BUILD_FILE_BYTES:
                    raise ValueError("larger than %d bytes" % MAX_BUILD_FILE_BYTES)
                with open(path, encoding="utf-8") as f:
                    text = without_comments(f.read())
            except (OSError, UnicodeDecodeError, ValueError) as e:
                self.problems.append("%s/%s: unreadable build file: %s" % (folder, name, e))
                continue
            calls += [(m.group(1), m.group(2).split()) for m in CALL.finditer(text)]
        layered = [words[0] for call, words in calls if call == "vd_layer" and words]
        if not layered:
            return
        self.targets[folder] = layered
        self.links[folder] = [(words[0], w) for call, words in calls
                              if call == "target_link_libraries" and words and words[0] in layered
                              for w in words[1:]]

    def layer_of(self, rel_dir):
        """The layer a folder's files belong to (a path from the top), or None."""
        parts = rel_dir.split("/") if rel_dir else []
        while parts:
            folder = "/".join(parts)
            if folder in self.build_folders:
                return folder if folder in self.targets else None
            parts.pop()
        return None

    def linked_layers(self, layer):
        """The layers a layer's targets link, in the order first written, itself left out."""
        out = []
        for _, word in self.links.get(layer, []):
            other = self.layer_of_target.get(word)
            if other and other != layer and other not in out:
                out.append(other)
        return out


def judge(root):
    """Every quoted include of the tree's sources, judged: (tree, problems, {layer: {layers included}})."""
    tree = Tree(root)
    problems = list(tree.problems)
    included = {layer: set() for layer in tree.targets}
    for rel in tree.sources:
        rel_dir = os.path.dirname(rel)
        home = tree.layer_of(rel_dir)
        if home is None:
            problems.append("%s: in no layer (no CMakeLists.txt calling vd_layer in its folder or above it)" % rel)
            continue
        may = tree.linked_layers(home)
        try:
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except OSError as e:
            problems.append("%s: unreadable: %s" % (rel, e.strerror))
            continue
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            written = m.group(1)
            beside = os.path.normpath(os.path.join(rel_dir, written)).replace(os.sep, "/")
            if not beside.startswith("../") and os.path.isfile(os.path.join(root, beside)):
                target = beside
            else:
                target = os.path.normpath(written).replace(os.sep, "/")
            if target.startswith("../") or target.startswith("/"):
                problems.append('%s:%d: includes "%s": a path out of the tree' % (rel, number, written))
                continue
            target_layer = tree.layer_of(os.path.dirname(target))
            if target_layer == home:
                continue
            if target_layer in may:
                included[home].add(target_layer)
                continue
            problems.append('%s:%d: includes "%s": %s links %s' % (
                rel, number, written, home, "only " + ", ".join(sorted(may)) if may else "nothing of the tree"))
    return tree, problems, included


def check(root):
    """The breach lines for the tree at root, in path order."""
    return judge(root)[1]


def unused(root):
    """The lines naming each link to a layer that no file of the linking layer includes."""
    tree, _, included = judge(root)
    lines = []
    for layer in sorted(tree.targets):
        seen = set()
        for _, word in tree.links[layer]:
            other = tree.layer_of_target.get(word)
            if not other or other == layer or other in seen:
                continue
            seen.add(other)
            if other not in included[layer]:
                lines.append("%s/CMakeLists.txt: links %s (%s), which no file of %s includes"
                             % (layer, word, other, layer))
    return lines


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    args = argv[1:]
    list_unused = "--unused" in args
    if list_unused:
        args.remove("--unused")
    if args[:1] == ["--root"] and len(args) == 2:
        root = args[1]
    elif args:
        print("usage: check_layers.py [--root DIR] [--unused]", file=sys.stderr)
        return 2
    problems = unused(root) if list_unused else check(root)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
