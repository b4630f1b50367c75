#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Drags a file onto a point of the screen the way a file manager does: a small GTK
# window offers the file as text/uri-list and xdotool moves the pointer with the
# button held from it to the point. Prints "dropped" when the target took the drop,
# "refused" when it did not, "no drag" when no drag started.
# Usage: drag_file.py <file-uri> <x> <y>
import subprocess
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uri, target_x, target_y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
SOURCE_X, SOURCE_Y = 1500, 100

window = Gtk.Window(title="drag source")
window.set_default_size(200, 120)
window.move(SOURCE_X, SOURCE_Y)
source = Gtk.EventBox()
source.add(Gtk.Label(label="file"))
window.add(source)
source.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                       Gdk.DragAction.COPY | Gdk.DragAction.MOVE | Gdk.DragAction.LINK)
source.connect("drag-data-get", lambda widget, context, data, info, time: data.set_uris([uri]))
outcome = {"result": "no drag"}


def on_drag_end(widget, context):
    outcome["result"] = "dropped" if Gdk.drag_drop_succeeded(context) else "refused"
    GLib.timeout_add(200, Gtk.main_quit)


def on_drag_failed(widget, context, result):
    outcome["result"] = f"refused ({result.value_nick})"
    return True


source.connect("drag-end", on_drag_end)
source.connect("drag-failed", on_drag_failed)


def drag():
    x, y = SOURCE_X + 100, SOURCE_Y + 60
    steps = [f"mousemove {x} {y}", "sleep 0.3", "mousedown 1"]
    for i in range(1, 21):
        steps += [f"mousemove {x + (target_x - x) * i // 20} {y + (target_y - y) * i // 20}", "sleep 0.05"]
    steps += ["sleep 0.5", "mouseup 1"]
    subprocess.Popen(["xdotool", *" ".join(steps).split(" ")])
    return False


window.connect("map-event", lambda *args: GLib.timeout_add(500, drag) and False)
# Within the caller's 10 s limit: no drag by then means "no drag".
GLib.timeout_add(8_000, Gtk.main_quit)
window.show_all()
Gtk.main()
print(outcome["result"], flush=True)
