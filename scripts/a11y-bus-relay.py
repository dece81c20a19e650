#!/usr/bin/python3
"""Offers the desktop's accessibility bus on a private session bus.

Usage: a11y-bus-relay.py DESKTOP_SESSION_BUS ACCESSIBILITY_BUS

Applications find the accessibility bus (at-spi) by asking the session bus
for org.a11y.Bus; one that runs on a private session bus (the private
keyring's, scripts/with-private-keyring.sh) would find none there. Run on the
private bus, this owns org.a11y.Bus: GetAddress answers ACCESSIBILITY_BUS,
and org.a11y.Status (IsEnabled, ScreenReaderEnabled) follows the desktop's,
read from DESKTOP_SESSION_BUS, with its changes. Prints "ready" once it owns
the name; ends when the private bus goes away.
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

BUS_PATH = "/org/a11y/bus"
INTERFACES = """<node>
  <interface name="org.a11y.Bus">
    <method name="GetAddress"><arg type="s" direction="out"/></method>
  </interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="read"/>
    <property name="ScreenReaderEnabled" type="b" access="read"/>
  </interface>
</node>"""


def main():
    desktop_address, a11y_address = sys.argv[1], sys.argv[2]
    loop = GLib.MainLoop()
    desktop = Gio.DBusConnection.new_for_address_sync(
        desktop_address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    status = {"IsEnabled": False, "ScreenReaderEnabled": False}

    def read_status():
        for name in status:
            try:
                reply = desktop.call_sync(
                    "org.a11y.Bus", BUS_PATH, "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", ("org.a11y.Status", name)), GLib.VariantType("(v)"),
                    Gio.DBusCallFlags.NO_AUTO_START, 5000, None)
                status[name] = bool(reply.unpack()[0])
            except GLib.Error:
                pass

    read_status()
    private = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACES)

    def on_call(_connection, _sender, _path, _interface, method, _parameters, invocation):
        if method == "GetAddress":
            invocation.return_value(GLib.Variant("(s)", (a11y_address,)))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_get(_connection, _sender, _path, _interface, name):
        return GLib.Variant("b", status.get(name, False))

    for interface in info.interfaces:
        private.register_object(BUS_PATH, interface, on_call, on_get, None)

    def on_desktop_change(*_args):
        before = dict(status)
        read_status()
        changed = {name: GLib.Variant("b", value) for name, value in status.items() if before[name] != value}
        if changed:
            private.emit_signal(None, BUS_PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                GLib.Variant("(sa{sv}as)", ("org.a11y.Status", changed, [])))

    desktop.signal_subscribe("org.a11y.Bus", "org.freedesktop.DBus.Properties", "PropertiesChanged",
                             BUS_PATH, None, Gio.DBusSignalFlags.NONE, on_desktop_change)

    def on_acquired(*_args):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(private, "org.a11y.Bus", Gio.BusNameOwnerFlags.NONE,
                                   on_acquired, lambda *_args: loop.quit())
    private.connect("closed", lambda *_args: loop.quit())
    desktop.connect("closed", lambda *_args: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
