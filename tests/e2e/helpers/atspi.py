#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Reads a program's accessibility tree as a screen reader does, through AT-SPI on the
# accessibility bus of the session bus in DBUS_SESSION_BUS_ADDRESS.
# Usage:
#   atspi.py tree <pid>                  the tree of the program's windows, as JSON
#   atspi.py do <pid> <role> <name> [action]
#                                        runs an action (the first when none is named)
#                                        of the first showing node with that role and
#                                        name; fails when there is none
import json
import sys

import pyatspi

# States a screen reader speaks or acts on; the rest (opaque, sensitive...) is noise here.
STATES = {
    "active", "checked", "collapsed", "editable", "expandable", "expanded", "focusable",
    "focused", "modal", "pressed", "selectable", "selected", "showing", "visible",
}


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def describe(node):
    entry = {
        "role": node.getRoleName(),
        "name": node.name or "",
        "states": sorted(
            name for name in (pyatspi.stateToString(s) for s in node.getState().getStates())
            if name in STATES),
    }
    description = node.description
    if description:
        entry["description"] = description
    attributes = dict(item.split(":", 1) for item in node.getAttributes() if ":" in item)
    for key in ("live", "container-live", "current", "haspopup", "level", "setsize", "posinset"):
        if key in attributes:
            entry.setdefault("attributes", {})[key] = attributes[key]
    try:
        value = node.queryValue()
        entry["value"] = {"now": value.currentValue, "min": value.minimumValue,
                          "max": value.maximumValue}
    except NotImplementedError:
        pass
    try:
        text = node.queryText()
        # Embedded objects stand as U+FFFC in their parent's text; they are children here.
        content = text.getText(0, -1).replace("\ufffc", "")
        if content.strip():
            entry["text"] = content
    except NotImplementedError:
        pass
    children = [describe(child) for child in node if child is not None]
    if children:
        entry["children"] = children
    return entry


def find(node, role, name):
    if (node.getRoleName() == role and (node.name or "") == name
            and node.getState().contains(pyatspi.STATE_SHOWING)):
        return node
    for child in node:
        if child is not None:
            found = find(child, role, name)
            if found is not None:
                return found
    return None


def main(argv):
    command, pid = argv[1], int(argv[2])
    app = application(pid)
    if app is None:
        print(f"no accessible application with process id {pid}", file=sys.stderr)
        return 2
    if command == "tree":
        print(json.dumps({"role": "application", "name": app.name, "states": [],
                          "children": [describe(child) for child in app if child is not None]}))
        return 0
    if command == "do":
        role, name = argv[3], argv[4]
        node = find(app, role, name)
        if node is None:
            print(f"no showing {role} named {name!r}", file=sys.stderr)
            return 3
        actions = node.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        index = names.index(argv[5]) if len(argv) > 5 else 0
        if not actions.doAction(index):
            print(f"the {role} {name!r} refused {names[index]!r}", file=sys.stderr)
            return 4
        return 0
    print(f"unknown command {command}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
