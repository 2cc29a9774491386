#!/usr/bin/python3
"""Proves every source of the tree compiles on its own, without precompiled headers and outside any unity
batch: a source that uses a standard header (or one of the tree's) it does not include fails here, where
the presets' trees, which precompile the standard headers and batch sources, let it pass.

Reads the compile commands of a tree configured for it (the "alone" preset: VD_PCH and VD_UNITY_BUILD
off) and runs each command of a source of the tree (not one the build generates) with -fsyntax-only:
the compiler parses and checks the source as the build would compile it, and writes nothing. The commands
run N at a time (default: the number of processors). Prints each failure with the compiler's words, then
a count; exit status 1 when any source fails, 2 when the tree has no compile commands or REF is no
commit.

Every source of the tree costs some 6 s of processor time this way (the standard headers, parsed again
for each), over an hour for the tree: more than CI's two processors can spare. With --since REF only the
sources a change since REF can break are checked: those changed (committed, staged, or not yet, and new
files git does not ignore), and those that include a changed file of the tree, directly or through other
headers of the tree (quoted includes, resolved beside the including file, then from the top of the
tree). A source nothing changed under compiled alone at REF and still does. Only sources and headers are
followed: a change to a build file alone checks nothing.

Usage: compile_alone.py BUILD_DIR [-j N] [--since REF]
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import time

# The parts of a compile command that write files: the object and the dependency file.
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROPPED = {"-c", "-MD", "-MMD"}


def syntax_only(command):
    """The compile command's words, checking the source instead of writing its object."""
    words = shlex.split(command)
    out = []
    skip = False
    for w in words:
        if skip:
            skip = False
            continue
        if w in DROPPED_WITH_VALUE:
            skip = True
            continue
        if w in DROPPED:
            continue
        out.append(w)
    return out[:1] + ["-fsyntax-only"] + out[1:]


def sources(build_dir, source_dir):
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    build = os.path.realpath(build_dir) + os.sep
    top = os.path.realpath(source_dir) + os.sep
    seen = set()
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if not path.startswith(top) or path.startswith(build) or path in seen:
            continue
        seen.add(path)
        yield path[len(top):], e["directory"], syntax_only(e["command"])


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".cc")


def git(source_dir, *args):
    done = subprocess.run(["git", "-C", source_dir, *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise ValueError("git %s: %s" % (" ".join(args), done.stderr.strip()))
    return [line for line in done.stdout.splitlines() if line]


def changed_since(source_dir, ref):
    """The tree's files (paths from the top) changed since ref, in the working tree, or new."""
    try:
        git(source_dir, "rev-parse", "--verify", "--quiet", ref + "^{commit}")
    except ValueError:
        raise ValueError("%s is no commit of this tree" % ref) from None
    return set(git(source_dir, "diff", "--name-only", "--no-renames", ref, "--")) | set(
        git(source_dir, "ls-files", "--others", "--exclude-standard"))


def includes_of(source_dir, rel):
    """The files of the tree rel includes with quotes, resolved beside it first, then from the top."""
    try:
        with open(os.path.join(source_dir, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return set()
    out = set()
    for written in INCLUDE.findall(text):
        for candidate in (os.path.join(os.path.dirname(rel), written), written):
            path = os.path.normpath(candidate)
            if not path.startswith("..") and os.path.isfile(os.path.join(source_dir, path)):
                out.add(path.replace(os.sep, "/"))
                break
    return out


def affected(source_dir, items, changed):
    """The items whose source is changed or includes a changed file, through any headers of the tree."""
    included_by = {}  # file -> the files of the tree that include it
    seen = set()
    todo = [item[0] for item in items]
    while todo:
        rel = todo.pop()
        if rel in seen:
            continue
        seen.add(rel)
        for header in includes_of(source_dir, rel):
            included_by.setdefault(header, set()).add(rel)
            todo.append(header)
    reached = set()
    todo = [c for c in changed if c.endswith(SOURCE_SUFFIXES)]
    while todo:
        rel = todo.pop()
        if rel not in reached:
            reached.add(rel)
            todo.extend(included_by.get(rel, ()))
    return [item for item in items if item[0] in reached]


def check(item):
    rel, directory, words = item
    done = subprocess.run(words, cwd=directory, capture_output=True, text=True)
    return rel, done.returncode, done.stdout + done.stderr


def main(argv):
    args = argv[1:]
    jobs = os.cpu_count() or 2
    since = None
    rest = []
    while args:
        word = args.pop(0)
        if word in ("-j", "--since") or (word.startswith("-j") and len(word) > 2):
            value = word[2:] if word.startswith("-j") and len(word) > 2 else (args.pop(0) if args else None)
            if word == "--since":
                since = value
                if not since:
                    print("compile_alone.py: --since takes a commit", file=sys.stderr)
                    return 2
                continue
            try:
                jobs = max(1, int(value))
            except (TypeError, ValueError):
                print("compile_alone.py: -j takes a number", file=sys.stderr)
                return 2
        else:
            rest.append(word)
    args = rest
    if len(args) != 1:
        print(__doc__.split("Usage: ")[1].strip(), file=sys.stderr)
        return 2
    source_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        items = sorted(sources(args[0], source_dir))
    except (OSError, ValueError, KeyError) as e:
        print("compile_alone.py: no compile commands in %s: %s" % (args[0], e), file=sys.stderr)
        return 2
    if not items:
        print("compile_alone.py: no source of the tree in %s's compile commands" % args[0], file=sys.stderr)
        return 2
    total = len(items)
    if since is not None:
        try:
            changed = changed_since(source_dir, since)
        except (OSError, ValueError) as e:
            print("compile_alone.py: %s" % e, file=sys.stderr)
            return 2
        items = affected(source_dir, items, changed)
        print("%d of the tree's %d sources changed since %s or include a change" % (len(items), total, since),
              flush=True)
    started = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for rel, status, output in pool.map(check, items):
            if status != 0:
                failed.append(rel)
                print("== %s does not compile on its own ==\n%s" % (rel, output.rstrip()), flush=True)
    print("%d of %d sources compile on their own (%d s, %d at a time)"
          % (len(items) - len(failed), len(items), time.monotonic() - started, jobs))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
