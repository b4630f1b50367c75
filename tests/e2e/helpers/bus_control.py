#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The program's controls on the session bus, as other programs use them.
# Usage:
#   bus_control.py watch          prints "ready", then one JSON line per PropertiesChanged
#                                 of the timer (the changed properties)
#   bus_control.py flood <n>      sends n toggle actions, 100 at a time, waits for every answer,
#                                 prints {"ok": .., "failed": .., "errors": [distinct messages]}
import json
import sys

from gi.repository import Gio, GLib

NAME = "com.fokusari.dev"
PATH = "/com/fokusari/dev"

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def watch():
    def on_signal(connection, sender, path, interface, signal, parameters):
        name, changed, _invalidated = parameters.unpack()
        print(json.dumps({"interface": name, "changed": changed}), flush=True)

    bus.signal_subscribe(None, "org.freedesktop.DBus.Properties", "PropertiesChanged", PATH, None,
                         Gio.DBusSignalFlags.NONE, on_signal)
    # A call that comes back proves the match rule is in place at the bus.
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
                  None, None, Gio.DBusCallFlags.NONE, -1, None)
    print("ready", flush=True)
    GLib.MainLoop().run()


def flood(count):
    # As fast as the bus takes them: a bus daemon refuses more than a set number of
    # calls waiting for an answer from one connection (the tests' private bus: 128).
    in_flight = 100
    loop = GLib.MainLoop()
    outcome = {"ok": 0, "failed": 0, "errors": []}
    sent = 0

    def send():
        nonlocal sent
        sent += 1
        bus.call(NAME, PATH, "org.freedesktop.Application", "ActivateAction",
                 GLib.Variant("(sava{sv})", ("toggle", [], {})), None, Gio.DBusCallFlags.NONE, 60000,
                 None, done)

    def done(connection, result):
        try:
            connection.call_finish(result)
            outcome["ok"] += 1
        except GLib.Error as error:
            outcome["failed"] += 1
            if error.message not in outcome["errors"]:
                outcome["errors"].append(error.message)
        if sent < count:
            send()
        elif outcome["ok"] + outcome["failed"] == count:
            loop.quit()

    for _ in range(min(in_flight, count)):
        send()
    loop.run()
    print(json.dumps(outcome), flush=True)


if sys.argv[1] == "watch":
    watch()
elif sys.argv[1] == "flood":
    flood(int(sys.argv[2]))
