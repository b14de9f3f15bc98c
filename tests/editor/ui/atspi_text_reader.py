#!/usr/bin/env python3
"""Reads a text object of an application as a screen reader does, over AT-SPI's Text interface
(tests/platform/ui/atspi_reader.py starts the accessibility bus and reads trees).

  atspi_text_reader.py APP_NAME ROLE NAME START END OFFSET
      finds the first object of role ROLE named NAME in the application APP_NAME (or, when
      there is none, the first named NAME) and prints, as one JSON
      object, its role, states, character count, caret offset, its text from START to END, and
      the line at OFFSET and at the caret
"""
import json
import os
import sys

import dbus

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "ui"))
import atspi_reader  # noqa: E402

TEXT = "org.a11y.atspi.Text"
LINE_START = 5  # ATSPI_TEXT_BOUNDARY_LINE_START


def find(bus, app_name, role, name):
    registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", introspect=False)
    pending = []
    for bus_name, path in registry.GetChildren(dbus_interface=atspi_reader.ACCESSIBLE):
        if str(path) == atspi_reader.NULL_PATH:
            continue
        app = bus.get_object(bus_name, path, introspect=False)
        if str(app.Get(atspi_reader.ACCESSIBLE, "Name", dbus_interface=atspi_reader.PROPERTIES)) == app_name:
            pending.append((str(bus_name), path))
    seen = 0
    named = None
    while pending and seen < atspi_reader.MOST_NODES:
        bus_name, path = pending.pop(0)
        obj, out = atspi_reader.node(bus, bus_name, path)
        seen += 1
        if out["name"] == name:
            if out["role"] == role:
                return obj, out
            named = named or (obj, out)
        for i in range(out["childCount"]):
            child_name, child_path = obj.GetChildAtIndex(i, dbus_interface=atspi_reader.ACCESSIBLE)
            if str(child_path) != atspi_reader.NULL_PATH:
                pending.append((str(child_name), child_path))
    if named:
        return named
    sys.exit("nothing named %r in %r" % (name, app_name))


def main(app_name, role, name, start, end, offset):
    _, address = atspi_reader.accessibility_bus()
    bus = dbus.bus.BusConnection(str(address))
    obj, out = find(bus, app_name, role, name)
    interfaces = [str(i) for i in obj.GetInterfaces(dbus_interface=atspi_reader.ACCESSIBLE)]
    out["interfaces"] = interfaces
    if TEXT in interfaces:
        def prop(key):
            return int(obj.Get(TEXT, key, dbus_interface=atspi_reader.PROPERTIES))
        out["characterCount"] = prop("CharacterCount")
        out["caretOffset"] = prop("CaretOffset")
        out["text"] = str(obj.GetText(start, end, dbus_interface=TEXT))
        line, line_start, line_end = obj.GetTextAtOffset(offset, dbus.UInt32(LINE_START), dbus_interface=TEXT)
        out["line"] = [str(line), int(line_start), int(line_end)]
        caret = out["caretOffset"]
        line, line_start, line_end = obj.GetTextAtOffset(caret, dbus.UInt32(LINE_START), dbus_interface=TEXT)
        out["caretLine"] = [str(line), int(line_start), int(line_end)]
    print(json.dumps(out), flush=True)


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
