#!/usr/bin/env python3
"""Where a build tree's time went, from ninja's log (BUILD/.ninja_log) of a build from scratch.

    scripts/build_times.py build [--top N] [--units N]

Prints, as Markdown tables: the wall time of the build and the time of its steps (each step's duration,
summed: on a quiet machine its processor time, on a loaded one more), split into the compiles of the
libraries, of the test programs, the links and the rest; the targets by compile time
(sources, seconds per unit, link); the slowest units. The figures are the steps' own times as ninja saw
them: on a machine shared with other work they grow with its load, so compare two trees built back to
back on the same machine (docs/build-time.md).
"""

import argparse
import collections
import os
import re
import sys


def read_log(path):
    """{output: (start ms, end ms)} of the last build in the log; a step with several outputs once."""
    entries = {}
    seen = set()
    with open(path, encoding="utf-8", errors="replace") as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5:
                continue
            start, end, _, out, command_hash = fields
            entries.pop(out, None)
            if (start, end, command_hash) in seen:
                continue
            seen.add((start, end, command_hash))
            entries[out] = (int(start), int(end))
    return entries


def target_of(out):
    """(target, kind): kind is "compile" for an object, "link" for a program or archive, else "other"."""
    m = re.match(r"(.*?)/?CMakeFiles/([^/]+)\.dir/(.*)\.o$", out)
    if m:
        return m.group(2), "compile"
    name = os.path.basename(out)
    archive = re.match(r"lib(.*)\.a$", name)
    if archive:
        return archive.group(1), "link"
    if "." not in name and not out.startswith(("sample/", "share/")):
        return name, "link"
    return name, "other"


def is_test(out):
    return out.startswith("tests/") or "/tests/" in out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build tree")
    parser.add_argument("--top", type=int, default=30, help="targets to list")
    parser.add_argument("--units", type=int, default=15, help="slowest units to list")
    args = parser.parse_args()
    path = os.path.join(args.build, ".ninja_log")
    if not os.path.exists(path):
        sys.exit(f"{path}: no ninja log (build the tree with the Ninja generator first)")
    entries = read_log(path)
    if not entries:
        sys.exit(f"{path}: empty")
    first = min(s for s, _ in entries.values())
    last = max(e for _, e in entries.values())
    groups = collections.Counter()
    targets = collections.defaultdict(lambda: [0, 0, 0])  # compile ms, units, link ms
    units = []
    for out, (s, e) in entries.items():
        took = e - s
        target, kind = target_of(out)
        if kind == "compile":
            groups["test compile" if is_test(out) else "library compile"] += took
            targets[target][0] += took
            targets[target][1] += 1
            units.append((took, out))
        elif kind == "link":
            groups["link and archive"] += took
            targets[target][2] += took
        else:
            groups["other (bundle, sample bank, pictures)"] += took
    total = sum(groups.values())
    print(f"{args.build}: {len(entries)} steps, wall {(last - first) / 1000:.0f} s, "
          f"time of the steps, summed {total / 1000:.0f} s\n")
    print("| part | s | share |\n|---|---:|---:|")
    for name, ms in groups.most_common():
        print(f"| {name} | {ms / 1000:.0f} | {100 * ms / total:.0f}% |")
    print("\n| target | compile s | units | s/unit | link s |\n|---|---:|---:|---:|---:|")
    for name, (c, n, l) in sorted(targets.items(), key=lambda kv: -(kv[1][0] + kv[1][2]))[: args.top]:
        per = f"{c / 1000 / n:.1f}" if n else ""
        print(f"| {name} | {c / 1000:.1f} | {n} | {per} | {l / 1000:.1f} |")
    print("\n| slowest units | s |\n|---|---:|")
    for took, out in sorted(units, reverse=True)[: args.units]:
        source = re.sub(r"CMakeFiles/[^/]+\.dir/", "", out)
        print(f"| {source} | {took / 1000:.1f} |")


if __name__ == "__main__":
    main()
