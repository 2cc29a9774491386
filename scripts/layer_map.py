#!/usr/bin/python3
"""Draws the layers of the tree from its include rules (the INCLUDES files that check_layers.py reads).

The picture stacks the layers in tiers: a layer's tier is one above the highest tier of what its rule
file lets it include (a layer that may include nothing of the tree is tier 0), so every layer stands
only on tiers below its own. Each line gives a layer and its entries as its rule file writes them
(sibling entries folded: screens/{home,notes}); below the tiers, what each group entry (a folder that is
no layer, such as platform) holds. An entry that names nothing of the tree is marked "?"; rules that go
round in a circle are refused (exit status 1, the layers of the circle named on the standard error).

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


def targets(entry, rule_folders, root):
    """The layers an entry lets a file include, or None when it names nothing of the tree."""
    if entry in rule_folders:
        return {entry}
    inside = {f for f in rule_folders if f.startswith(entry + "/")}
    if inside:
        return inside
    if os.path.isfile(os.path.join(root, entry)):
        layer = check_layers.governing_folder(os.path.dirname(entry), rule_folders)
        return {layer} if layer else set()
    return None


def tiers(rule_folders, root):
    """{layer: tier}; raises ValueError naming the layers of a circle."""
    below = {}
    for layer, entries in rule_folders.items():
        below[layer] = set()
        for e in entries:
            below[layer] |= targets(e, rule_folders, root) or set()
        below[layer].discard(layer)
    tier = {}
    visiting = []

    def visit(layer):
        if layer in tier:
            return tier[layer]
        if layer in visiting:
            raise ValueError("the rules go round: " + " -> ".join(visiting[visiting.index(layer):] + [layer]))
        visiting.append(layer)
        tier[layer] = 1 + max((visit(b) for b in sorted(below[layer])), default=-1)
        visiting.pop()
        return tier[layer]

    for layer in sorted(rule_folders):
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
    rule_folders, problems, _ = check_layers.scan(root)
    if problems:
        raise ValueError("; ".join(problems))
    tier = tiers(rule_folders, root)
    name_width = max(len(layer) for layer in rule_folders) + 2
    continued = "        | " + " " * name_width
    lines = ["tier    | layer%smay include" % (" " * (name_width - 5))]
    for t in range(max(tier.values()), -1, -1):
        lines.append("--------+" + "-" * (WIDTH - 9))
        for n, layer in enumerate(sorted(l for l in rule_folders if tier[l] == t)):
            entries = [e if targets(e, rule_folders, root) is not None else e + "?" for e in rule_folders[layer]]
            head = "%7s | %s" % (t if n == 0 else "", layer.ljust(name_width))
            lines += wrap(head, fold(entries) or ["(nothing of the tree)"], continued)
    lines.append("--------+" + "-" * (WIDTH - 9))
    groups = sorted({e for entries in rule_folders.values() for e in entries
                     if e not in rule_folders and targets(e, rule_folders, root)
                     and not os.path.isfile(os.path.join(root, e))})
    for g in groups:
        lines += wrap("%s = " % g, sorted(targets(g, rule_folders, root)), " " * (len(g) + 3))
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
        print("%s: its layer picture is not the rules' (scripts/layer_map.py --update %s)" % (args[1], args[1]),
              file=sys.stderr)
        return 1
    with open(args[1], "w", encoding="utf-8") as f:
        f.write(before + "```text\n" + drawn + "```\n" + after)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
