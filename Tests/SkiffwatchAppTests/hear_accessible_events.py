#!/usr/bin/python3
# A screen reader listening to the applications on its desktop: prints "ready" once it listens, then one line per
# event it hears, "event <type> <value> <role> <name>": the new value of a state, the role and name of the widget. It runs until it is
# ended or the seconds given as its argument have passed.
# Usage: hear_accessible_events.py <seconds>
import sys

import pyatspi
from gi.repository import GLib


def heard(event):
    try:
        widget = f"{event.source.getRoleName()} {event.source.name}"
    except Exception:
        widget = "(gone)"
    print(f"event {event.type} {event.detail1} {widget}", flush=True)


def main():
    seconds = float(sys.argv[1])
    pyatspi.Registry.registerEventListener(heard, "object:", "window:", "focus:")
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
