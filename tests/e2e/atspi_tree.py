#!/usr/bin/python3
"""Reads an application's accessible tree through the accessibility bus, as a
screen reader does. Usage: atspi_tree.py PID

For every line "dump" read from standard input it prints the tree of the
application whose process is PID, one node a line, then "end":

    <depth> TAB <role> TAB <name> TAB <states, comma-separated>

(tabs and line breaks inside a name are printed as spaces). Nothing is
cached between two dumps: every value is asked of the application anew.
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_DEPTH = 200


def clean(text):
    return " ".join((text or "").split())


def find_app(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that went away meanwhile
            continue
    return None


def walk(node, depth, out):
    if node is None or depth > MAX_DEPTH:
        return
    try:
        role = node.get_role_name()
        name = node.get_name()
        states = node.get_state_set().get_states()
        count = node.get_child_count()
    except Exception:  # a node that went away meanwhile
        return
    state_names = ",".join(sorted(Atspi.StateType(s).value_nick for s in states))
    out.append(f"{depth}\t{role}\t{clean(name)}\t{state_names}")
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except Exception:
            continue
        walk(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    Atspi.get_desktop(0).set_cache_mask(Atspi.Cache.NONE)
    for line in sys.stdin:
        if line.strip() != "dump":
            continue
        out = []
        app = find_app(pid)
        if app is not None:
            app.set_cache_mask(Atspi.Cache.NONE)
            app.clear_cache()
            walk(app, 0, out)
        print("\n".join(out + ["end"]), flush=True)


if __name__ == "__main__":
    main()
