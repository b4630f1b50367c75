#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The stand-in Secret Service (org.freedesktop.secrets) of the tests: what libsecret
# needs to store, look up and clear a password, with the "plain" transfer only (the
# bus is private to the test). One collection, always unlocked, reachable as
# aliases/default; items live in memory and die with the process. Prints "ready" once
# it owns the name on the bus given by DBUS_SESSION_BUS_ADDRESS.
# com.fokusari.test.SecretService.Items() on /org/freedesktop/secrets answers every
# item as (attributes, secret), so a test can see what was kept.
# Usage: secret_service.py
import sys
import time

from gi.repository import Gio, GLib

BASE = "/org/freedesktop/secrets"
COLLECTION = BASE + "/collection/login"
ALIAS = BASE + "/aliases/default"
SECRET = "(oayays)"

XML = """
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="CreateCollection">
      <arg type="a{sv}" direction="in"/><arg type="s" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/>
      <arg type="ao" direction="out"/><arg type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg type="ao" direction="in"/><arg type="ao" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="Lock">
      <arg type="ao" direction="in"/><arg type="ao" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg type="ao" direction="in"/><arg type="o" direction="in"/>
      <arg type="a{o(oayays)}" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg type="s" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="SetAlias">
      <arg type="s" direction="in"/><arg type="o" direction="in"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="Delete"><arg type="o" direction="out"/></method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/>
    </method>
    <method name="CreateItem">
      <arg type="a{sv}" direction="in"/><arg type="(oayays)" direction="in"/>
      <arg type="b" direction="in"/><arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="readwrite"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="Delete"><arg type="o" direction="out"/></method>
    <method name="GetSecret">
      <arg type="o" direction="in"/><arg type="(oayays)" direction="out"/>
    </method>
    <method name="SetSecret"><arg type="(oayays)" direction="in"/></method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="readwrite"/>
    <property name="Label" type="s" access="readwrite"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Session">
    <method name="Close"/>
  </interface>
  <interface name="com.fokusari.test.SecretService">
    <method name="Items"><arg type="a(a{ss}s)" direction="out"/></method>
  </interface>
</node>
"""
NODE = Gio.DBusNodeInfo.new_for_xml(XML)


def interface(name):
    return NODE.lookup_interface(name)


class Store:
    def __init__(self, connection):
        self.connection = connection
        self.items = {}  # path -> {"attributes", "label", "secret", "registrations"}
        self.next_item = 1
        self.next_session = 1
        self.sessions = {}
        self.created = int(time.time())
        for path in (BASE,):
            self.register(path, "org.freedesktop.Secret.Service")
            self.register(path, "com.fokusari.test.SecretService")
        for path in (COLLECTION, ALIAS):
            self.register(path, "org.freedesktop.Secret.Collection")

    def register(self, path, name):
        return self.connection.register_object(
            path, interface(name), self.on_call, self.on_get_property, None
        )

    def matching(self, attributes):
        return [
            path
            for path, item in self.items.items()
            if all(item["attributes"].get(k) == v for k, v in attributes.items())
        ]

    def secret(self, path, session):
        value = self.items[path]["secret"]
        return (session, [], value["value"], value["content_type"])

    def on_get_property(self, connection, sender, path, iface, prop):
        if iface == "org.freedesktop.Secret.Service":
            return GLib.Variant("ao", [COLLECTION])
        if iface == "org.freedesktop.Secret.Collection":
            values = {
                "Items": GLib.Variant("ao", list(self.items)),
                "Label": GLib.Variant("s", "Login"),
                "Locked": GLib.Variant("b", False),
                "Created": GLib.Variant("t", self.created),
                "Modified": GLib.Variant("t", self.created),
            }
            return values.get(prop)
        item = self.items.get(path)
        if item is None:
            return None
        values = {
            "Locked": GLib.Variant("b", False),
            "Attributes": GLib.Variant("a{ss}", item["attributes"]),
            "Label": GLib.Variant("s", item["label"]),
            "Created": GLib.Variant("t", self.created),
            "Modified": GLib.Variant("t", self.created),
        }
        return values.get(prop)

    def on_call(self, connection, sender, path, iface, method, params, invocation):
        args = params.unpack()
        reply = lambda sig, *values: invocation.return_value(GLib.Variant(sig, values))
        if iface == "org.freedesktop.Secret.Service":
            if method == "OpenSession":
                if args[0] != "plain":
                    invocation.return_dbus_error(
                        "org.freedesktop.DBus.Error.NotSupported", "only plain transfer"
                    )
                    return
                session = BASE + "/session/%d" % self.next_session
                self.next_session += 1
                self.sessions[session] = self.register(session, "org.freedesktop.Secret.Session")
                return reply("(vo)", GLib.Variant("s", ""), session)
            if method == "SearchItems":
                return reply("(aoao)", self.matching(args[0]), [])
            if method in ("Unlock", "Lock"):
                return reply("(aoo)", args[0], "/")
            if method == "GetSecrets":
                found = {p: self.secret(p, args[1]) for p in args[0] if p in self.items}
                return reply("(a{o(oayays)})", found)
            if method == "ReadAlias":
                return reply("(o)", COLLECTION if args[0] == "default" else "/")
            if method == "SetAlias":
                return invocation.return_value(None)
            if method == "CreateCollection":
                return reply("(oo)", COLLECTION, "/")
        if iface == "org.freedesktop.Secret.Collection":
            if method == "SearchItems":
                return reply("(ao)", self.matching(args[0]))
            if method == "CreateItem":
                properties, secret, replace = args
                attributes = dict(properties.get("org.freedesktop.Secret.Item.Attributes", {}))
                label = properties.get("org.freedesktop.Secret.Item.Label", "")
                value = {"value": bytes(secret[2]), "content_type": secret[3]}
                same = [p for p, i in self.items.items() if i["attributes"] == attributes]
                if replace and same:
                    self.items[same[0]].update(label=label, secret=value)
                    return reply("(oo)", same[0], "/")
                item = COLLECTION + "/%d" % self.next_item
                self.next_item += 1
                self.items[item] = {
                    "attributes": attributes,
                    "label": label,
                    "secret": value,
                    "registration": self.register(item, "org.freedesktop.Secret.Item"),
                }
                return reply("(oo)", item, "/")
            if method == "Delete":
                return reply("(o)", "/")
        if iface == "org.freedesktop.Secret.Item":
            if path not in self.items:
                invocation.return_dbus_error("org.freedesktop.Secret.Error.NoSuchObject", path)
                return
            if method == "Delete":
                item = self.items.pop(path)
                connection.unregister_object(item["registration"])
                return reply("(o)", "/")
            if method == "GetSecret":
                return reply("(" + SECRET + ")", self.secret(path, args[0]))
            if method == "SetSecret":
                secret = args[0]
                self.items[path]["secret"] = {"value": bytes(secret[2]), "content_type": secret[3]}
                return invocation.return_value(None)
        if iface == "org.freedesktop.Secret.Session" and method == "Close":
            registration = self.sessions.pop(path, None)
            if registration is not None:
                connection.unregister_object(registration)
            return invocation.return_value(None)
        if iface == "com.fokusari.test.SecretService" and method == "Items":
            listed = [
                (i["attributes"], i["secret"]["value"].decode("utf-8", "replace"))
                for i in self.items.values()
            ]
            return reply("(a(a{ss}s))", listed)
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def main():
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    store = Store(connection)

    def acquired(*_):
        print("ready", flush=True)

    def lost(*_):
        print("error: the name org.freedesktop.secrets is taken", flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(
        connection, "org.freedesktop.secrets", Gio.BusNameOwnerFlags.NONE, acquired, lost
    )
    loop.run()
    del store
    return 1


if __name__ == "__main__":
    sys.exit(main())
