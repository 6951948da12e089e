#!/usr/bin/python3
"""Walks the accessibility tree of one application as a screen reader sees it (AT-SPI through
pyatspi, on the session bus named by DBUS_SESSION_BUS_ADDRESS).

Usage: AtspiWalk.py APP_NAME [TIMEOUT_SECONDS]

Prints one JSON line per object that is showing: role, name, description, states of
interest, and for sliders their value, for tables their column headers. Prints "DONE n" at the
end; exits 2 when the application did not appear within the time-out."""
import json
import sys
import time

import pyatspi


def find_app(name, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.3)
    return None


def describe(acc):
    states = acc.getState()
    record = {
        "role": acc.getRoleName(),
        "name": acc.name or "",
        "description": acc.description or "",
        "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
        "enabled": states.contains(pyatspi.STATE_ENABLED),
        "checked": states.contains(pyatspi.STATE_CHECKED),
    }
    try:
        value = acc.queryValue()
        record["value"] = [value.minimumValue, value.currentValue, value.maximumValue]
    except NotImplementedError:
        pass
    try:
        table = acc.queryTable()
        record["columns"] = [(table.getColumnDescription(c) or
                              (table.getColumnHeader(c).name if table.getColumnHeader(c) else ""))
                             for c in range(table.nColumns)]
    except NotImplementedError:
        pass
    return record


def walk(acc, depth, out):
    if acc is None or depth > 40 or len(out) > 5000:
        return
    states = acc.getState()
    if not states.contains(pyatspi.STATE_SHOWING) and depth > 1:
        return
    out.append(describe(acc))
    # Table cells are many and named by their text: the table itself tells its columns.
    if acc.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE):
        return
    for i in range(acc.childCount):
        walk(acc.getChildAtIndex(i), depth + 1, out)


def main():
    name = sys.argv[1]
    timeout = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    app = find_app(name, timeout)
    if app is None:
        print("APP NOT FOUND", flush=True)
        sys.exit(2)
    out = []
    for i in range(app.childCount):
        walk(app.getChildAtIndex(i), 1, out)
    for record in out:
        print(json.dumps(record, ensure_ascii=False), flush=True)
    print("DONE %d" % len(out), flush=True)


if __name__ == "__main__":
    main()
