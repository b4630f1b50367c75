#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The stand-in panel of the tests: owns org.kde.StatusNotifierWatcher on the bus given by
# DBUS_SESSION_BUS_ADDRESS, as a desktop panel that shows status items does, and appends
# each item's registration to a file as one JSON line: {"bus": <owner>, "path": <object>}.
# Reading the item and clicking its menu is up to the caller, on the item itself.
# Prints "ready" once it owns the name.
# Usage: status_notifier_watcher.py <record-file>
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""
WATCHER = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"

record_path = sys.argv[1]
items = []


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "RegisterStatusNotifierItem":
        (service,) = parameters.unpack()
        # An item names either its object path (on the caller's connection) or a bus name.
        bus, item_path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        items.append(f"{bus}{item_path}")
        with open(record_path, "a", encoding="utf-8") as record:
            record.write(json.dumps({"bus": bus, "path": item_path}) + "\n")
        connection.emit_signal(None, PATH, WATCHER, "StatusNotifierItemRegistered",
                               GLib.Variant("(s)", (f"{bus}{item_path}",)))
    invocation.return_value(None)


def on_property(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object(PATH, node.interfaces[0], on_call, on_property, None)


def on_name(connection, name):
    print("ready", flush=True)


def on_lost(connection, name):
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, WATCHER, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
GLib.MainLoop().run()
