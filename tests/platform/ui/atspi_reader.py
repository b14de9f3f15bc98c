#!/usr/bin/env python3
"""Reads applications as a screen reader does, over AT-SPI on the D-Bus session bus named by
DBUS_SESSION_BUS_ADDRESS.

  atspi_reader.py listen          says a screen reader is running (as one does when it starts),
                                  which starts the accessibility bus; prints its address
  atspi_reader.py tree APP_NAME   prints the accessible tree of the application APP_NAME, one
                                  JSON object a line, parents before their children
"""
import json
import sys

import dbus

NULL_PATH = "/org/a11y/atspi/null"
ACCESSIBLE = "org.a11y.atspi.Accessible"
PROPERTIES = "org.freedesktop.DBus.Properties"
# The states a test asks about, by their bit in AT-SPI's state set.
STATES = {4: "checked", 8: "enabled", 11: "focusable", 12: "focused", 22: "selectable",
          23: "selected", 24: "sensitive", 25: "showing", 30: "visible", 41: "checkable"}
MOST_NODES = 5000


def accessibility_bus():
    session = dbus.SessionBus()
    launcher = session.get_object("org.a11y.Bus", "/org/a11y/bus")
    return launcher, launcher.GetAddress(dbus_interface="org.a11y.Bus")


def listen():
    launcher, _ = accessibility_bus()
    launcher.Set("org.a11y.Status", "ScreenReaderEnabled", dbus.Boolean(True), dbus_interface=PROPERTIES)
    launcher.Set("org.a11y.Status", "IsEnabled", dbus.Boolean(True), dbus_interface=PROPERTIES)
    print(accessibility_bus()[1])


def node(bus, name, path):
    obj = bus.get_object(name, path, introspect=False)
    def prop(key):
        return obj.Get(ACCESSIBLE, key, dbus_interface=PROPERTIES)

    bits = obj.GetState(dbus_interface=ACCESSIBLE)
    state = [label for bit, label in STATES.items() if bits[bit // 32] & (1 << (bit % 32))]
    return obj, {
        "path": str(path),
        "role": str(obj.GetRoleName(dbus_interface=ACCESSIBLE)),
        "name": str(prop("Name")),
        "description": str(prop("Description")),
        "states": state,
        "childCount": int(prop("ChildCount")),
    }


def tree(app_name):
    _, address = accessibility_bus()
    bus = dbus.bus.BusConnection(str(address))
    registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", introspect=False)
    apps = registry.GetChildren(dbus_interface=ACCESSIBLE)
    roots = []
    for bus_name, path in apps:
        if str(path) == NULL_PATH:
            continue
        app = bus.get_object(bus_name, path, introspect=False)
        if str(app.Get(ACCESSIBLE, "Name", dbus_interface=PROPERTIES)) == app_name:
            roots.append((str(bus_name), path))
    if not roots:
        sys.exit("no application named %r on the accessibility bus" % app_name)
    pending = [(roots[0][0], roots[0][1], 0, -1)]
    count = 0
    while pending and count < MOST_NODES:
        bus_name, path, depth, index = pending.pop()
        obj, out = node(bus, bus_name, path)
        out["depth"] = depth
        out["index"] = index
        children = []
        out["nullChildren"] = []
        for i in range(out["childCount"]):
            child_name, child_path = obj.GetChildAtIndex(i, dbus_interface=ACCESSIBLE)
            if str(child_path) == NULL_PATH:
                out["nullChildren"].append(i)
            else:
                children.append((str(child_name), child_path, depth + 1, i))
        print(json.dumps(out), flush=True)
        count += 1
        pending.extend(reversed(children))


if __name__ == "__main__":
    if sys.argv[1:] == ["listen"]:
        listen()
    elif len(sys.argv) == 3 and sys.argv[1] == "tree":
        tree(sys.argv[2])
    else:
        sys.exit(__doc__)
