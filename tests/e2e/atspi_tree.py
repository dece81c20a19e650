#!/usr/bin/python3
"""Reads an application's accessible tree through the accessibility bus, as a
screen reader does. Usage: atspi_tree.py PID

It answers commands read from standard input, one a line; each answer ends
with a line "end":

dump
    the tree of the application whose process is PID, one node a line:

        <depth> TAB <role> TAB <name> TAB <states, comma-separated> TAB <description>

    (tabs and line breaks inside a text are printed as spaces). Nothing is
    cached between two dumps: every value is asked of the application anew.

events
    the changes of a name or a description the application reported since
    the last "events" (a screen reader speaks those of the focused control),
    one a line:

        <event type> TAB <role> TAB <name> TAB <description> TAB <states> TAB <new value>

    (the source's values as they are when asked).

    The reader listens from its start, so the events of an application
    started after it are heard too.
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

MAX_DEPTH = 200
HEARD_EVENTS = (
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
)


def clean(text):
    return " ".join((text or "").split())


def state_names(node):
    states = node.get_state_set().get_states()
    return ",".join(sorted(Atspi.StateType(s).value_nick for s in states))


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
        states = state_names(node)
        description = node.get_description()
        count = node.get_child_count()
    except Exception:  # a node that went away meanwhile
        return
    out.append(f"{depth}\t{role}\t{clean(name)}\t{states}\t{clean(description)}")
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except Exception:
            continue
        walk(child, depth + 1, out)


class Reader:
    def __init__(self, pid):
        self.pid = pid
        self.heard = []
        self.loop = GLib.MainLoop()
        self.listener = Atspi.EventListener.new(self.on_event)
        for kind in HEARD_EVENTS:
            self.listener.register(kind)

    def on_event(self, event):
        # Only kept here: the application is asked about the source when
        # the events are read, while it waits for the answer.
        self.heard.append((event.type, event.source, event.any_data))

    def events(self):
        out = []
        for kind, source, value in self.heard:
            try:
                if source is None or source.get_process_id() != self.pid:
                    continue
                out.append(
                    f"{kind}\t{source.get_role_name()}\t{clean(source.get_name())}"
                    f"\t{clean(source.get_description())}\t{state_names(source)}\t{clean(str(value))}"
                )
            except Exception:  # a node that went away meanwhile
                continue
        self.heard = []
        return out

    def dump(self):
        out = []
        app = find_app(self.pid)
        if app is not None:
            app.set_cache_mask(Atspi.Cache.NONE)
            app.clear_cache()
            walk(app, 0, out)
        return out

    def on_input(self, stream, _condition):
        line = stream.readline()
        if not line:
            self.loop.quit()
            return False
        command = line.strip()
        if command == "dump":
            out = self.dump()
        elif command == "events":
            out = self.events()
        else:
            return True
        print("\n".join(out + ["end"]), flush=True)
        return True


def main():
    Atspi.get_desktop(0).set_cache_mask(Atspi.Cache.NONE)
    reader = Reader(int(sys.argv[1]))
    GLib.io_add_watch(sys.stdin, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, reader.on_input)
    reader.loop.run()


if __name__ == "__main__":
    main()
