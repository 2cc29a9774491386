#!/usr/bin/python3
"""Checks what the code keeps for the whole process against the one list of what may stay.

Process-wide state lives on the object that owns it (the application context, a request's HTTP context,
the application object of the UI); what a test needs to replace for its run is set through a function
named ...ForTesting that returns a restorer. What stays process-wide is listed, each with its reason, in
the allowed list (scripts/process_state.txt, one entry a line:

  <header path> <function> <kind> <reason>

'#' starts a comment). Kinds: "state" (process-wide state that stays), "helper" (a function named set...
that works on what it is handed and keeps nothing), "constant" (a shared object without state), "thread"
(the calling thread's own), "value" (it answers a value, no shared object).

Scanned: the headers and sources of the code (not tests, bench, fuzz, tools, docs, cmake, scripts, build
trees). Found and judged:
  - a static setter: "static void set<Name>(" in a header;
  - a singleton accessor: a static function of no parameters named shared..., Instance, current,
    currentShared, shareFactory or default... in a header;
  - a test hook: a function named ...ForTesting declared to return void (it must return the restorer,
    rl::ScopedRestorer);
  - a value kept for the process by a bare new held by a static ("static X* x = new X", "= *new X"): it
    says so with rl::NoDestructor instead.
A setter or accessor found and not listed fails, and so does a listed one that is no longer there (the
list stays exact), and a list with ten or more "state" entries of either kind (what stays stays few).

Fails (exit status 1) with one line per finding:
  app/Foo.h:12: static setter Foo::setBar is not in scripts/process_state.txt
Exit status 0 and no output when the tree keeps to the list.

With --counts it prints the figures instead (and fails on nothing): the static setters and singleton
accessors found (all, and those of kind "state"), the test hooks, the mutable function-local statics of
the sources (an indented "static" variable that is neither const nor constexpr) and the bare
never-destroyed news.

Usage: check_state.py [--root DIR] [--allowed FILE] [--counts]   (default root: the tree this script is in)
"""

import os
import re
import sys

SKIPPED = {"tests", "bench", "fuzz", "tools", "docs", "cmake", "scripts"}
HEADER_SUFFIXES = (".h", ".hpp")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
KINDS = {"state", "helper", "constant", "thread", "value"}
MAX_STATE = 10  # "state" entries of each kind stay fewer than this

SETTER = re.compile(r"^\s*static\s+void\s+(set[A-Z]\w*)\s*\(")
ACCESSOR = re.compile(
    r"^\s*static\s+(?!constexpr\b)[^;()=]*?\b(shared\w*|Instance|current|currentShared|shareFactory|default\w*)"
    r"\s*\(\s*\)\s*(?:const\s*)?(?:;|\{)")
VOID_TEST_HOOK = re.compile(r"^\s*(?:static\s+)?(?:\[\[nodiscard\]\]\s*)?void\s+(\w+ForTesting)\s*\(")
BARE_NEW = re.compile(r"\bstatic\b[^;]*?=\s*\*?\s*new\b")
LOCAL_STATIC = re.compile(r"^\s+static\s+(?!const\b|constexpr\b|inline\b|void\b|_assert|_cast)(?:thread_local\s+)?\S")
FUNCTION_LINE = re.compile(r"\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:->\s*[\w:<>]+\s*)?\{?\s*$")


def is_build_tree(root, rel):
    name = os.path.basename(rel)
    return name.startswith("build") or name.startswith(".") or os.path.exists(
        os.path.join(root, rel, "CMakeCache.txt"))


def sources(root):
    for top in sorted(os.listdir(root)):
        if top in SKIPPED or not os.path.isdir(os.path.join(root, top)) or is_build_tree(root, top):
            continue
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
            dirnames[:] = sorted(d for d in dirnames if not is_build_tree(root, rel_dir + "/" + d))
            for f in sorted(filenames):
                if f.endswith(SOURCE_SUFFIXES):
                    yield rel_dir + "/" + f


def read_lines(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        return f.read().split("\n")


def read_allowed(path):
    """{(header, function): (kind, reason)}, or raises ValueError saying what is wrong with the list."""
    allowed = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            parts = text.split(None, 3)
            if len(parts) < 4 or parts[2] not in KINDS:
                raise ValueError("line %d: want <header> <function> <kind> <reason>, kind one of %s"
                                 % (number, ", ".join(sorted(KINDS))))
            key = (parts[0], parts[1])
            if key in allowed:
                raise ValueError("line %d: %s %s is listed twice" % (number, parts[0], parts[1]))
            allowed[key] = (parts[2], parts[3])
    return allowed


def is_function_line(line):
    """A line declaring a function rather than a variable: it ends its parameter list (and opens a body)."""
    stripped = line.split("//", 1)[0].rstrip()
    if "=" in stripped.split("(", 1)[0]:
        return False
    return bool(FUNCTION_LINE.search(stripped)) and not stripped.endswith(";")


def find(root):
    """What the tree holds: ({"setter"|"accessor": [(rel, line, name)]}, [test hook findings],
    [bare new findings], [mutable function-local statics])."""
    found = {"setter": [], "accessor": []}
    hooks, news, statics = [], [], []
    for rel in sources(root):
        try:
            lines = read_lines(root, rel)
        except OSError as e:
            hooks.append("%s: unreadable: %s" % (rel, e.strerror))
            continue
        header = rel.endswith(HEADER_SUFFIXES)
        for number, line in enumerate(lines, 1):
            code = line.split("//", 1)[0]
            if header:
                m = SETTER.match(code)
                if m:
                    found["setter"].append((rel, number, m.group(1)))
                m = ACCESSOR.match(code)
                if m:
                    found["accessor"].append((rel, number, m.group(1)))
                m = VOID_TEST_HOOK.match(code)
                if m:
                    hooks.append("%s:%d: test hook %s returns nothing: it returns the restorer "
                                 "(rl::ScopedRestorer) that puts the old value back" % (rel, number, m.group(1)))
            if BARE_NEW.search(code):
                news.append("%s:%d: a value kept for the process by a bare new: say so with rl::NoDestructor"
                            % (rel, number))
            if not header and LOCAL_STATIC.match(code) and not is_function_line(code):
                statics.append((rel, number))
    return found, hooks, news, statics


def judge(root, allowed_path):
    problems = []
    try:
        allowed = read_allowed(allowed_path)
    except (OSError, UnicodeDecodeError, ValueError) as e:
        return ["%s: unreadable allowed list: %s" % (allowed_path, e)]
    found, hooks, news, _ = find(root)
    shown = os.path.relpath(allowed_path, root) if allowed_path.startswith(root) else allowed_path
    seen = set()
    for what, entries in found.items():
        label = "static setter" if what == "setter" else "singleton accessor"
        for rel, number, name in entries:
            seen.add((rel, name))
            if (rel, name) not in allowed:
                problems.append("%s:%d: %s %s is not in %s: move it onto what owns it, or list it with "
                                "its reason" % (rel, number, label, name, shown))
    for (rel, name) in sorted(set(allowed) - seen):
        problems.append("%s: %s %s is no longer in the tree: take it off the list" % (shown, rel, name))
    for what in found:
        names = {(rel, name) for rel, _, name in found[what]}
        state = sorted(k for k in names if allowed.get(k, ("", ""))[0] == "state")
        if len(state) >= MAX_STATE:
            problems.append("%s: %d %ss of kind state stay (fewer than %d may): %s"
                            % (shown, len(state), "static setter" if what == "setter" else "singleton accessor",
                               MAX_STATE, ", ".join(n for _, n in state)))
    return problems + hooks + news


def counts(root, allowed_path):
    try:
        allowed = read_allowed(allowed_path)
    except (OSError, UnicodeDecodeError, ValueError):
        allowed = {}
    found, hooks, news, statics = find(root)
    out = []
    for what, label in (("setter", "static setters"), ("accessor", "singleton accessors")):
        entries = found[what]
        state = [e for e in entries if allowed.get((e[0], e[2]), ("", ""))[0] == "state"]
        out.append("%s: %d (of kind state: %d)" % (label, len(entries), len(state)))
    test_hooks = 0
    for rel in sources(root):
        if rel.endswith(HEADER_SUFFIXES):
            test_hooks += sum(1 for line in read_lines(root, rel)
                              if re.search(r"\b\w+ForTesting\s*\(", line.split("//", 1)[0])
                              and re.match(r"^\s*(static|\[\[nodiscard\]\])", line))
    out.append("test hooks (...ForTesting): %d (returning nothing: %d)" % (test_hooks, len(hooks)))
    out.append("mutable function-local statics: %d" % len(statics))
    out.append("bare never-destroyed news: %d" % len(news))
    return out


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    allowed_path = None
    show_counts = False
    args = list(argv[1:])
    while args:
        a = args.pop(0)
        if a == "--root" and args:
            root = os.path.abspath(args.pop(0))
        elif a == "--allowed" and args:
            allowed_path = os.path.abspath(args.pop(0))
        elif a == "--counts":
            show_counts = True
        else:
            print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
            return 2
    if allowed_path is None:
        allowed_path = os.path.join(root, "scripts", "process_state.txt")
    if show_counts:
        print("\n".join(counts(root, allowed_path)))
        return 0
    problems = judge(root, allowed_path)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
