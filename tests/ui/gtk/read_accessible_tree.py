#!/usr/bin/python3
# Prints the accessibility tree of one application as the desktop's accessibility bus shows it to a
# screen reader: one line per node, depth first, as
#   depth <TAB> role <TAB> name <TAB> description <TAB> states (comma-separated)
# with tabs, newlines and backslashes escaped. The application is the one of the process id given;
# nothing is printed while no such application is registered. At most 4000 nodes, 60 levels deep.
#
#   read_accessible_tree.py PID
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_NODES = 4000
MAX_DEPTH = 60


def escaped(text):
    return (text or "").replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main():
    pid = int(sys.argv[1])
    Atspi.set_timeout(5000, 10000)
    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        stack = [(app, 0)]
        while stack and len(out) < MAX_NODES:
            node, depth = stack.pop()
            states = node.get_state_set().get_states()
            out.append("\t".join([str(depth), escaped(node.get_role_name()), escaped(node.get_name()),
                                  escaped(node.get_description()),
                                  ",".join(Atspi.StateType(s).value_nick for s in states)]))
            if depth >= MAX_DEPTH:
                continue
            children = [node.get_child_at_index(k) for k in range(node.get_child_count())]
            stack.extend((c, depth + 1) for c in reversed(children) if c is not None)
    sys.stdout.write("".join(line + "\n" for line in out))


if __name__ == "__main__":
    main()
