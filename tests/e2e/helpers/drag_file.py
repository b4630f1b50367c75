#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Drags a file onto a point of the screen the way a file manager does: a small GTK
# window offers the file as text/uri-list and xdotool moves the pointer with the
# button held from it to the point. Prints "dropped" when the target took the drop,
# "refused" when it did not, "no drag" when no drag started.
# Each step waits for what it causes (the press seen, the drag begun, the target's
# answer) before the next, so a slow machine only makes it slower.
# Usage: drag_file.py <file-uri> <x> <y>
import subprocess
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uri, target_x, target_y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
SOURCE_X, SOURCE_Y = 1500, 100
# Within the caller's limit: whatever has not happened by then counts as not happening.
DEADLINE = time.monotonic() + 25

window = Gtk.Window(title="drag source")
window.set_default_size(200, 120)
window.move(SOURCE_X, SOURCE_Y)
source = Gtk.EventBox()
source.add(Gtk.Label(label="file"))
window.add(source)
source.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                       Gdk.DragAction.COPY | Gdk.DragAction.MOVE | Gdk.DragAction.LINK)
source.connect("drag-data-get", lambda widget, context, data, info, time: data.set_uris([uri]))
state = {"result": "no drag", "pressed": False, "context": None, "ended": False}


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=10)


def finish(result=None):
    if result:
        state["result"] = result
    Gtk.main_quit()
    return False


def on_drag_end(widget, context):
    state["result"] = "dropped" if Gdk.drag_drop_succeeded(context) else "refused"
    state["ended"] = True


def on_drag_failed(widget, context, result):
    state["result"] = f"refused ({result.value_nick})"
    state["ended"] = True
    return True


source.connect("button-press-event", lambda *args: state.update(pressed=True) or False)
source.connect("drag-begin", lambda widget, context: state.update(context=context))
source.connect("drag-end", on_drag_end)
source.connect("drag-failed", on_drag_failed)


def steps():
    """The drag as a generator: each yield hands control back to GTK until the next poll."""
    # The source window where it was placed, on screen.
    while window.get_window() is None or window.get_window().get_origin()[1:] != (SOURCE_X, SOURCE_Y):
        yield
    x, y = SOURCE_X + 100, SOURCE_Y + 60
    xdotool("mousemove", x, y)
    xdotool("mousedown", 1)
    while not state["pressed"]:
        yield
    # Past GTK's drag threshold, a few pixels at a time, until the drag begins.
    while state["context"] is None:
        x -= 4
        xdotool("mousemove", x, y)
        yield
    for i in range(1, 11):
        xdotool("mousemove", x + (target_x - x) * i // 10, y + (target_y - y) * i // 10)
        yield
    # The target answers each position; drop once it has said what it would take.
    wiggle = 0
    while not state["context"].get_selected_action() and time.monotonic() < DEADLINE - 5:
        wiggle ^= 1
        xdotool("mousemove", target_x + wiggle, target_y)
        yield
    xdotool("mouseup", 1)
    while not state["ended"]:
        yield


drag = steps()


def poll():
    if time.monotonic() > DEADLINE:
        return finish()
    try:
        next(drag)
    except StopIteration:
        return finish()
    return True


window.connect("map-event", lambda *args: GLib.timeout_add(20, poll) and False)
window.show_all()
Gtk.main()
print(state["result"], flush=True)
