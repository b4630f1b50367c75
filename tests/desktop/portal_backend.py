#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A stand-in backend of the desktop portal for global shortcuts: owns
# com.fokusari.test.PortalBackend on the bus given by DBUS_SESSION_BUS_ADDRESS and
# implements org.freedesktop.impl.portal.GlobalShortcuts as a desktop that confirms
# every binding at once would. The real xdg-desktop-portal reaches it through
# fokusari-test.portal in the folder given as the first argument (written here).
# Each BindShortcuts is appended to <record-file> as one JSON line:
#   {"session": <path>, "shortcuts": [[id, {"description": ...}], ...]}
# com.fokusari.test.PortalBackend.Activate(o session, s id) emits Activated for it, as
# a person pressing the keys would.
# Prints "ready" once it owns the name.
# Usage: portal_backend.py <portal-dir> <record-file>
import json
import os
import sys
import time

from gi.repository import Gio, GLib

NAME = "com.fokusari.test.PortalBackend"
PATH = "/org/freedesktop/portal/desktop"
IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"
INTERFACE = f"""
<node>
  <interface name="{IMPL}">
    <method name="CreateSession">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{{sv}}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{{sv}}" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="a(sa{{sv}})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{{sv}}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{{sv}}" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" direction="in"/><arg type="o" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{{sv}}" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{{sv}}"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{{sv}}"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="com.fokusari.test.PortalBackend">
    <method name="Activate"><arg type="o" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""

portal_dir, record_path = sys.argv[1], sys.argv[2]
os.makedirs(portal_dir, exist_ok=True)
with open(os.path.join(portal_dir, "fokusari-test.portal"), "w", encoding="utf-8") as portal:
    portal.write(f"[portal]\nDBusName={NAME}\nInterfaces={IMPL};\nUseIn=fokusari-test\n")
bound = {}


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "CreateSession":
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {})))
    elif method == "BindShortcuts":
        _handle, session, shortcuts, _parent, _options = parameters.unpack()
        bound[session] = shortcuts
        with open(record_path, "a", encoding="utf-8") as record:
            record.write(json.dumps({"session": session, "shortcuts": shortcuts}) + "\n")
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {
            "shortcuts": GLib.Variant("a(sa{sv})", [
                (shortcut_id, {**{k: GLib.Variant("s", v) for k, v in properties.items()},
                               "trigger_description": GLib.Variant("s", "Ctrl+Alt+P")})
                for shortcut_id, properties in shortcuts]),
        })))
    elif method == "ListShortcuts":
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {})))
    elif method == "Activate":
        session, shortcut_id = parameters.unpack()
        connection.emit_signal(None, PATH, IMPL, "Activated",
                               GLib.Variant("(osta{sv})", (session, shortcut_id, int(time.time() * 1000), {})))
        invocation.return_value(None)
    else:
        invocation.return_value(None)


def on_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 1)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    for interface in node.interfaces:
        connection.register_object(PATH, interface, on_call, on_property, None)


def on_name(connection, name):
    print("ready", flush=True)


def on_lost(connection, name):
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
GLib.MainLoop().run()
