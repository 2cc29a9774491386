#!/usr/bin/python3
# Prints the accessibility tree of one application as the desktop's accessibility bus shows it to a
# screen reader: one line per node, depth first, as
#   depth <TAB> role <TAB> name <TAB> description <TAB> states (comma-separated) <TAB> text <TAB> actions
# with tabs, newlines and backslashes escaped, where text is what the node's text interface reads, after
# a "=" ("" when the node has none), and actions the names of the actions it offers (comma-separated).
# The application is the one of the process id given; nothing is printed while no such application is
# registered. At most 4000 nodes, 60 levels deep.
#
# With --pages, the trees that the application's web processes put on the accessibility bus for their
# pages follow, each under a line "page <TAB> <object path>" (depth 0 is the page's root). They are read
# object by object over the bus, the way a screen reader reads them once the window embeds them.
#
# With --activate NAME, it does instead the first action of the first node named NAME that has actions
# (as a screen reader does when its user activates it), and prints that node's line.
#
# With --focus-events, it listens instead, as a screen reader does, for the objects that take the focus,
# of any application on the bus (a page's web process among them): it prints "listening" once it listens,
# then one line per object that took the focus (role <TAB> name <TAB> states), until its standard input
# closes.
#
#   read_accessible_tree.py PID [--pages]
#   read_accessible_tree.py PID --activate NAME
#   read_accessible_tree.py PID --focus-events
import os
import re
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

MAX_NODES = 4000
MAX_DEPTH = 60


def escaped(text):
    return (text or "").replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def descendants_of(pid):
    """The process ids started by `pid`, and by those (a sandboxed web process runs under its sandbox's
    launcher, and talks to the bus through a proxy)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 1:
            parents[int(entry)] = int(fields[1])
    out, wave = set(), {pid}
    while wave:
        wave = {child for child, parent in parents.items() if parent in wave and child not in out}
        out |= wave
    return out


def call(bus, name, path, interface, method, args=None, timeout=5000):
    reply = bus.call_sync(name, path, interface, method, args, None, Gio.DBusCallFlags.NONE, timeout, None)
    return reply.unpack()


def page_trees(pid, out):
    """The page trees of the web processes that `pid` started, read over the accessibility bus."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    web = descendants_of(pid)
    for name in call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames")[0]:
        if not name.startswith(":"):
            continue
        try:
            owner = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))[0]
        except GLib.Error:
            continue
        if owner not in web:
            continue
        try:
            xml = call(bus, name, "/org/a11y/webkit/accessible", "org.freedesktop.DBus.Introspectable", "Introspect")[0]
        except GLib.Error:
            continue
        for root in re.findall(r'<node name="([^"]+)"', xml):
            path = "/org/a11y/webkit/accessible/" + root
            out.append("page\t" + path)
            stack = [(path, 0)]
            while stack and len(out) < MAX_NODES:
                node, depth = stack.pop()
                try:
                    role = call(bus, name, node, "org.a11y.atspi.Accessible", "GetRoleName")[0]
                    props = "org.freedesktop.DBus.Properties"
                    label = call(bus, name, node, props, "Get",
                                 GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Name")))[0]
                    description = call(bus, name, node, props, "Get",
                                       GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Description")))[0]
                    kids = call(bus, name, node, "org.a11y.atspi.Accessible", "GetChildren")[0]
                except GLib.Error:
                    continue
                try:
                    text = call(bus, name, node, "org.a11y.atspi.Text", "GetText", GLib.Variant("(ii)", (0, -1)))[0]
                except GLib.Error:
                    text = ""
                # A node's own text, when it has no name, is what is heard of it.
                out.append("\t".join([str(depth), escaped(role), escaped(label or text.replace("\ufffc", "").strip()),
                                      escaped(description), ""]))
                if depth < MAX_DEPTH:
                    stack.extend((kid[1], depth + 1) for kid in reversed(kids) if kid[0] == name)


def text_of(node):
    """What the node's text interface reads, after a "=" ("" without one). The whole text is asked for
    with its length: GTK 4.8 answers nothing for an open end."""
    if "Text" not in node.get_interfaces():
        return ""
    count = Atspi.Text.get_character_count(node)
    return "=" + escaped(Atspi.Text.get_text(node, 0, count) if count > 0 else "")


def actions_of(node):
    if "Action" not in node.get_interfaces():
        return ""
    with warnings.catch_warnings():  # the action's own name: the call for it is marked deprecated in 2.46
        warnings.simplefilter("ignore", DeprecationWarning)
        return ",".join(escaped(Atspi.Action.get_action_name(node, k))
                        for k in range(Atspi.Action.get_n_actions(node)))


def listen_for_focus():
    """Prints each object that takes the focus until standard input closes."""
    def focused(event):
        if event.detail1 != 1:
            return
        node = event.source
        try:
            states = node.get_state_set().get_states()
            line = "\t".join([escaped(node.get_role_name()), escaped(node.get_name()),
                              ",".join(Atspi.StateType(s).value_nick for s in states)])
        except GLib.Error:
            return
        sys.stdout.write(line + "\n")
        sys.stdout.flush()

    listener = Atspi.EventListener.new(focused)
    listener.register("object:state-changed:focused")
    loop = GLib.MainLoop()
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP | GLib.IOCondition.ERR,
                      lambda *_: (os.read(sys.stdin.fileno(), 4096) and True) or loop.quit() or False)
    sys.stdout.write("listening\n")
    sys.stdout.flush()
    loop.run()


def main():
    pid = int(sys.argv[1])
    Atspi.set_timeout(5000, 10000)
    if "--focus-events" in sys.argv[2:]:
        listen_for_focus()
        return
    desktop = Atspi.get_desktop(0)
    activate = sys.argv[sys.argv.index("--activate") + 1] if "--activate" in sys.argv[2:-1] else None
    out = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        stack = [(app, 0)]
        while stack and len(out) < MAX_NODES:
            node, depth = stack.pop()
            # The window goes on while it is read: a node that has just left is passed over (the
            # caller reads again until it finds what it waits for).
            try:
                states = node.get_state_set().get_states()
                line = "\t".join([str(depth), escaped(node.get_role_name()), escaped(node.get_name()),
                                  escaped(node.get_description()),
                                  ",".join(Atspi.StateType(s).value_nick for s in states), text_of(node),
                                  actions_of(node)])
                children = [node.get_child_at_index(k) for k in range(node.get_child_count())]
            except GLib.Error:
                continue
            out.append(line)
            if depth >= MAX_DEPTH:
                continue
            stack.extend((c, depth + 1) for c in reversed(children) if c is not None)
            if activate is not None and node.get_name() == activate and "Action" in node.get_interfaces():
                if Atspi.Action.get_n_actions(node) > 0 and Atspi.Action.do_action(node, 0):
                    sys.stdout.write(line + "\n")
                    return
    if activate is not None:
        sys.exit("no node named %r to activate" % activate)
    if "--pages" in sys.argv[2:] and out:
        page_trees(pid, out)
    sys.stdout.write("".join(line + "\n" for line in out))


if __name__ == "__main__":
    main()
