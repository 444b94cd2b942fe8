#!/usr/bin/python3
# A screen reader's walk through one application, over and over: from the desktop of the AT-SPI registry down
# through every node, reading its role, name, place on the screen and states, with the client's cache off so that
# every read is a call to the application. Every 25 nodes it prints "read <nodes read so far>", after each walk
# "walk <number>"; it stops once the application is gone from the desktop (printing "gone") or after the seconds
# given as the second argument.
# Usage: read_accessible_tree.py <process id> <seconds>
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


class Progress:
    nodes = 0

    @classmethod
    def count(cls):
        cls.nodes += 1
        if cls.nodes % 25 == 0:
            print(f"read {cls.nodes}", flush=True)


def read(node):
    """Reads the node and everything below it. A node that went away while it was read (the application changed
    its widgets meanwhile) ends that branch, as it does for a screen reader."""
    Progress.count()
    try:
        node.getRoleName()
        node.name
        node.getState().getStates()
        component = node.queryComponent()
        component.getExtents(pyatspi.DESKTOP_COORDS)
    except (GLib.GError, NotImplementedError, LookupError, SystemError):
        pass
    try:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except (GLib.GError, SystemError):
        return
    for child in children:
        if child is not None:
            read(child)


def main():
    pid, seconds = int(sys.argv[1]), float(sys.argv[2])
    end = time.monotonic() + seconds
    app = None
    while app is None and time.monotonic() < end:
        app = application(pid)
        if app is None:
            time.sleep(0.2)
    if app is None:
        print("gone", flush=True)
        return
    app.setCacheMask(Atspi.Cache.NONE)
    # Listening as a screen reader listens: the application then reports its changes as they happen.
    pyatspi.Registry.registerEventListener(lambda event: None, "object:children-changed", "object:state-changed",
                                           "object:property-change", "focus:", "window:")
    walk = 0
    while time.monotonic() < end:
        app.clearCache()
        read(app)
        walk += 1
        print(f"walk {walk}", flush=True)
        if application(pid) is None:
            print("gone", flush=True)
            return


if __name__ == "__main__":
    main()
