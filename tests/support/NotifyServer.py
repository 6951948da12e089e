#!/usr/bin/python3
"""A desktop notification server for the tests: owns org.freedesktop.Notifications on the
session bus named by DBUS_SESSION_BUS_ADDRESS and records what it is sent.

Prints "READY" when it owns the name, then one JSON line per Notify call: app_name,
replaces_id, app_icon, summary, body, the hint names, the size of an image-data hint and the
id it answered. A replaces_id it gave out before is answered with that same id, as real
servers do. Ends when its standard input closes."""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.last_id = 0
        self.given = set()

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        if replaces_id in self.given:
            nid = int(replaces_id)
        else:
            self.last_id += 1
            nid = self.last_id
            self.given.add(nid)
        image = hints.get("image-data")
        record = {
            "app_name": str(app_name),
            "replaces_id": int(replaces_id),
            "app_icon": str(app_icon),
            "summary": str(summary),
            "body": str(body),
            "hints": sorted(str(k) for k in hints.keys()),
            "image": [int(image[0]), int(image[1]), len(image[6])] if image is not None else None,
            "timeout": int(timeout),
            "id": nid,
        }
        print(json.dumps(record, ensure_ascii=False), flush=True)
        return dbus.UInt32(nid)

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("orvanta-test", "orvanta", "1", "1.2")

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    server = Server(bus)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN | GLib.IO_ERR,
                      lambda *a: (loop.quit(), False)[1] if not sys.stdin.buffer.read1(4096) else True)
    print("READY", flush=True)
    loop.run()
    del server, name


if __name__ == "__main__":
    main()
