#!/usr/bin/python3
"""Draws the layers of the tree from what each links (the CMakeLists.txt files that check_layers.py reads).

The picture stacks the layers in tiers: a layer's tier is one above the highest tier of the layers it
links (a layer that links nothing of the tree is tier 0), so every layer stands only on tiers below its
own. Each line gives a layer and the layers it links, in alphabetical order (siblings folded:
screens/{home,notes}). Links that go round in a circle are refused (exit status 1, the layers of the
circle named on the standard error).

Usage: layer_map.py [--root DIR]                 prints the picture
       layer_map.py [--root DIR] --check FILE    exit status 1 unless FILE holds the picture
       layer_map.py [--root DIR] --update FILE   puts the picture into FILE between the two marker lines
The markers are the lines BEGIN and END below; --check and --update fail on a file without them.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

BEGIN = "<!-- layer map: scripts/layer_map.py --update -->"
END = "<!-- end of layer map -->"
WIDTH = 110


def tiers(tree):
    """{layer: tier}; raises ValueError naming the layers of a circle."""
    below = {layer: set(tree.linked_layers(layer)) for layer in tree.targets}
    tier = {}
    visiting = []

    def visit(layer):
        if layer in tier:
            return tier[layer]
        if layer in visiting:
            raise ValueError("the links go round: " + " -> ".join(visiting[visiting.index(layer):] + [layer]))
        visiting.append(layer)
        tier[layer] = 1 + max((visit(b) for b in sorted(below[layer])), default=-1)
        visiting.pop()
        return tier[layer]

    for layer in sorted(tree.targets):
        visit(layer)
    return tier


def fold(entries):
    """The entries with siblings written once: a/b a/c -> a/{b,c}; order of first appearance kept."""
    out = []
    parents = {}
    for e in entries:
        parent, _, name = e.rpartition("/")
        if parent and "." not in name and sum(1 for x in entries if x.rpartition("/")[0] == parent) > 1:
            if parent not in parents:
                parents[parent] = len(out)
                out.append([parent, []])
            out[parents[parent]][1].append(name)
        else:
            out.append(e)
    return [x if isinstance(x, str) else "%s/{%s}" % (x[0], ",".join(x[1])) for x in out]


def wrap(head, words, continued):
    """head and the words in lines of at most WIDTH characters (a longer word alone), continued lines
    starting with `continued`."""
    lines = [head]
    for w in words:
        if len(lines[-1]) + 1 + len(w) > WIDTH and lines[-1] != head:
            lines.append(continued + w)
        else:
            lines[-1] += ("" if lines[-1].endswith(" ") else " ") + w
    return [line.rstrip() for line in lines]


def picture(root):
    tree = check_layers.Tree(root)
    if tree.problems:
        raise ValueError("; ".join(tree.problems))
    tier = tiers(tree)
    name_width = max(len(layer) for layer in tree.targets) + 2
    continued = "        | " + " " * name_width
    lines = ["tier    | layer%slinks" % (" " * (name_width - 5))]
    for t in range(max(tier.values()), -1, -1):
        lines.append("--------+" + "-" * (WIDTH - 9))
        for n, layer in enumerate(sorted(l for l in tree.targets if tier[l] == t)):
            head = "%7s | %s" % (t if n == 0 else "", layer.ljust(name_width))
            linked = fold(sorted(tree.linked_layers(layer)))
            lines += wrap(head, linked or ["(nothing of the tree)"], continued)
    lines.append("--------+" + "-" * (WIDTH - 9))
    return "\n".join(lines) + "\n"


def embedded(text):
    """(before, picture, after) of a document's text around the markers; ValueError without them."""
    start = text.find(BEGIN + "\n")
    end = text.find(END, start)
    if start < 0 or end < 0:
        raise ValueError("no lines %r and %r" % (BEGIN, END))
    start += len(BEGIN) + 1
    body = text[start:end]
    fence = "```text\n"
    if not (body.startswith(fence) and body.endswith("```\n")):
        raise ValueError("the picture between the markers is not one ```text block")
    return text[:start], body[len(fence):-4], text[end:]


def main(argv):
    args = argv[1:]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if args[:1] == ["--root"] and len(args) >= 2:
        root, args = args[1], args[2:]
    if args and (len(args) != 2 or args[0] not in ("--check", "--update")):
        print(__doc__.split("Usage: ")[1].split("\n\n")[0], file=sys.stderr)
        return 2
    try:
        drawn = picture(root)
        if not args:
            sys.stdout.write(drawn)
            return 0
        with open(args[1], encoding="utf-8") as f:
            before, shown, after = embedded(f.read())
    except (OSError, ValueError) as e:
        print("layer_map.py: %s" % e, file=sys.stderr)
        return 1
    if args[0] == "--check":
        if shown == drawn:
            return 0
        print("%s: its layer picture is not the links' (scripts/layer_map.py --update %s)" % (args[1], args[1]),
              file=sys.stderr)
        return 1
    with open(args[1], "w", encoding="utf-8") as f:
        f.write(before + "```text\n" + drawn + "```\n" + after)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
