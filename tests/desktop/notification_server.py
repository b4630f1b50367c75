#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The stand-in desktop notification server of the tests and the benches: owns
# org.freedesktop.Notifications on the bus given by DBUS_SESSION_BUS_ADDRESS and
# appends each Notify call to a file as one JSON line, with "at", the monotonic clock
# in seconds when the call arrived (the clock of Python's time.monotonic in any
# process, so benches can time a notification against their own readings).
# Each line also carries "id", the id the server answered with.
# Prints "ready" once it owns the name.
# Usage: notification_server.py <record-file> [--never-answer] [--actions]
# --never-answer: records each Notify call and never replies, like a hung server.
# --actions: lists the "actions" capability, as a server that shows buttons. Either way,
#   com.fokusari.test.NotificationServer.Invoke(u id, s key) on the same object emits
#   ActionInvoked(id, key), as a person pressing a button would.
import json
import sys
import time

from gi.repository import Gio, GLib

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
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="com.fokusari.test.NotificationServer">
    <method name="Invoke"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""

record_path = sys.argv[1]
never_answer = "--never-answer" in sys.argv[2:]
with_actions = "--actions" in sys.argv[2:]
unanswered = []  # kept alive, so GDBus does not answer for us
next_id = 0


def on_call(connection, sender, path, interface, method, parameters, invocation):
    global next_id
    if method == "Notify":
        at = time.monotonic()
        app_name, replaces_id, app_icon, summary, body, actions, hints, timeout = parameters.unpack()
        next_id += 1
        with open(record_path, "a", encoding="utf-8") as record:
            record.write(json.dumps({
                "at": at, "id": next_id, "appName": app_name, "replacesId": replaces_id, "appIcon": app_icon,
                "summary": summary, "body": body, "actions": actions,
                "hints": {key: value for key, value in hints.items()}, "timeout": timeout,
            }) + "\n")
        if never_answer:
            unanswered.append(invocation)
        else:
            invocation.return_value(GLib.Variant("(u)", (next_id,)))
    elif method == "GetCapabilities":
        capabilities = ["body", "body-markup"] + (["actions"] if with_actions else [])
        invocation.return_value(GLib.Variant("(as)", (capabilities,)))
    elif method == "Invoke":
        connection.emit_signal(None, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                               "ActionInvoked", parameters)
        invocation.return_value(None)
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("recorder", "fokusari-desktop", "1", "1.2")))
    else:
        invocation.return_value(None)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    for interface in node.interfaces:
        connection.register_object("/org/freedesktop/Notifications", interface, on_call, None, None)


def on_name(connection, name):
    print("ready", flush=True)


def on_lost(connection, name):
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, on_lost)
GLib.MainLoop().run()
