#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A stand-in notification server for the benchmarks: owns org.freedesktop.Notifications
# on the session bus and prints, for each Notify call, the monotonic clock (seconds,
# the same clock as Python's time.monotonic in any process) and the summary and body.
# Prints "ready" once it owns the name.
import json

from gi.repository import Gio, GLib
import time

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>
"""

count = 0


def on_call(connection, sender, path, interface, method, parameters, invocation):
    global count
    if method == "Notify":
        at = time.monotonic()
        summary, body = parameters[3], parameters[4]
        count += 1
        print(json.dumps({"at": at, "summary": summary, "body": body}), flush=True)
        invocation.return_value(GLib.Variant("(u)", (count,)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body", "body-markup"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("bench", "fokusari-bench", "1", "1.2")))
    else:
        invocation.return_value(None)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                 on_bus, lambda *_: print("ready", flush=True), lambda *_: print("lost", flush=True))
GLib.MainLoop().run()
