#!/usr/bin/python3
"""Checks that the tree reads its localized texts one way: core::localized (platform/core/Bundle.h).

Reported, one line each (exit status 1), in every .h, .hpp, .c and .cpp of the tree (tests included;
build trees, a folder holding a CMakeCache.txt or named build* or .*, are not read):
  - a function or lambda named `localized` declared or defined anywhere but platform/core/Bundle.h and
    platform/core/Bundle.cpp:
      screens/x/Foo.cpp:12: a second localized(): use core::localized (platform/core/Bundle.h)
  - a function of any name that only hands its parameter to Bundle::main().localizedString, the same
    helper under another name:
      screens/x/Foo.cpp:12: text() only calls Bundle::main().localizedString: use core::localized

Only code is read: comments and the text of string literals are left out. Exit status 0 and no output
when the tree keeps the rule.

Usage: check_localized.py [--root DIR]   (default root: the tree this script is in)
"""

import os
import re
import sys

HOME = {"platform/core/Bundle.h", "platform/core/Bundle.cpp"}
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp")
# A return type (or `auto`) and the name, then "(" : a declaration or definition; or a lambda or
# function object bound to the name.
NOT_TYPES = {"return", "co_return", "else", "case", "throw", "new", "delete", "sizeof", "decltype"}
DECLARED = re.compile(r"(?:^|[;{}])\s*(?:(?:static|inline|constexpr|extern|virtual|const)\s+)*"
                      r"((?:[A-Za-z_][\w:]*(?:<[^;{}()]*>)?)(?:\s*[*&]+\s*|\s+))(?:\w+::)*localized\s*\(",
                      re.M)
BOUND = re.compile(r"\blocalized\s*=\s*(?:\[|std::function)")
FORWARDER = re.compile(r"(\w+)\s*\(\s*(?:const\s+)?[\w:]+(?:\s*[*&])?\s*(\w+)\s*\)\s*(?:const\s*)?"
                       r"\{\s*return\s+(?:core::)?Bundle::main\(\)\.localizedString\(\s*(\w+)\s*\)\s*;\s*\}")


def code_only(text):
    """text with comments and the insides of string and character literals blanked, newlines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def is_build_tree(root, rel):
    name = os.path.basename(rel)
    return name.startswith("build") or name.startswith(".") or os.path.exists(
        os.path.join(root, rel, "CMakeCache.txt"))


def sources(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
        rel_dir = "" if rel_dir == "." else rel_dir + "/"
        dirnames[:] = sorted(d for d in dirnames if not is_build_tree(root, rel_dir + d))
        for f in sorted(filenames):
            if f.endswith(SOURCE_SUFFIXES):
                yield rel_dir + f


def check(root):
    problems = []
    for rel in sources(root):
        if rel in HOME:
            continue
        try:
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                code = code_only(f.read())
        except OSError as e:
            problems.append("%s: unreadable: %s" % (rel, e.strerror))
            continue
        found = []
        for m in DECLARED.finditer(code):
            if m.group(1).strip() not in NOT_TYPES:
                found.append((m.end(), "a second localized(): use core::localized (platform/core/Bundle.h)"))
        for m in BOUND.finditer(code):
            found.append((m.start(), "a second localized(): use core::localized (platform/core/Bundle.h)"))
        for m in FORWARDER.finditer(code):
            if m.group(2) == m.group(3) and m.group(1) != "localized":
                found.append((m.start(), "%s() only calls Bundle::main().localizedString: use core::localized"
                              % m.group(1)))
        for at, what in sorted(found):
            problems.append("%s:%d: %s" % (rel, code.count("\n", 0, at) + 1, what))
    return problems


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    args = argv[1:]
    if args[:1] == ["--root"] and len(args) == 2:
        root = args[1]
    elif args:
        print("usage: check_localized.py [--root DIR]", file=sys.stderr)
        return 2
    problems = check(root)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
