#!/usr/bin/python3
"""A status-notifier watcher and host of the tests' own on the session bus
in DBUS_SESSION_BUS_ADDRESS, which starts the program and drives its icon
and exported menu as a panel would.

usage: sni_host.py SCENARIO PROGRAM
  tray    registration, tip, pixmaps, menu layout and its events, Activate,
          ContextMenu, Quit
  single  a stale socket does not block a start; a second start shows the
          first program's window and ends with 0; one icon remains
Windows are looked at on the X server in DISPLAY; under Wayland (no
DISPLAY) only what the bus shows is checked.
Exits 0 on success, 1 on failure.
"""
import os
import socket
import subprocess
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"
HERE = os.path.dirname(os.path.abspath(__file__))
X11 = bool(os.environ.get("DISPLAY"))

# Without its properties in the introspection data, Qt decides that no
# status-notifier host is there.
WATCHER_XML = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []  # (service, sender) in the order they registered

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return WATCHER_XML

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        self.items.append((str(service), str(sender)))
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    def properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array([s for s, _ in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[str(name)]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)


def step(msg):
    print("--- " + msg, flush=True)


def wait_until(pred, limit):
    """Serves the bus until pred() holds, for at most limit seconds."""
    end = time.monotonic() + limit
    ctx = GLib.MainContext.default()
    tick = GLib.timeout_add(50, lambda: True)
    try:
        while not pred():
            if time.monotonic() > end:
                return False
            ctx.iteration(True)
        return True
    finally:
        GLib.source_remove(tick)


# --- windows on the X server -------------------------------------------------

def x_windows():
    """(id, override_redirect) of the program's viewable top-level windows."""
    out = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        if '"Packetscopia"' not in line:
            continue
        wid = line.split()[0]
        info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
        if "Map State: IsViewable" in info:
            found.append((wid, "Override Redirect State: yes" in info))
    return found


def main_window():
    return next((w for w, over in x_windows() if not over), None)


def popups():
    return [w for w, over in x_windows() if over]


# --- the icon over the bus ---------------------------------------------------

class Icon:
    def __init__(self, bus, service):
        self.bus = bus
        self.service = service
        self.obj = bus.get_object(service, "/StatusNotifierItem")
        self.item = dbus.Interface(self.obj, ITEM)
        self.props = dbus.Interface(self.obj, PROPS)

    def prop(self, name):
        return self.props.Get(ITEM, name, timeout=10)

    def menu(self):
        return dbus.Interface(self.bus.get_object(self.service, self.prop("Menu")), MENU)

    def layout(self):
        """[(id, label, enabled, is_separator)] of the menu's top level."""
        _, (_, _, children) = self.menu().GetLayout(0, -1, dbus.Array([], signature="s"), timeout=10)
        rows = []
        for child in children:
            cid, p, _ = child
            rows.append((int(cid), str(p.get("label", "")), bool(p.get("enabled", True)),
                         str(p.get("type", "standard")) == "separator"))
        return rows

    def entry(self, label):
        return next(r for r in self.layout() if r[1] == label)

    def click(self, label):
        cid = self.entry(label)[0]
        self.menu().Event(dbus.Int32(cid), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                          timeout=10)

    def open_enabled(self):
        return self.entry("Open Packetscopia")[2]


def timed_call(what, call):
    start = time.monotonic()
    try:
        call()
    except dbus.DBusException as e:
        fail("%s was not answered: %s" % (what, e.get_dbus_name()))
    took = time.monotonic() - start
    print("%s answered in %.3f s" % (what, took))
    if took > 3:
        fail("%s took %.1f s" % (what, took))


def start_program(program, log):
    return subprocess.Popen([program], stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)


def await_exit(proc, limit):
    try:
        return proc.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        return None


def close_window():
    wid = main_window()
    if not wid:
        fail("no window to close")
    subprocess.run([sys.executable, os.path.join(HERE, "x11_close.py"), wid], check=True)
    if not wait_until(lambda: main_window() is None, 10):
        fail("the window did not close")


def registered(watcher, program, log):
    proc = start_program(program, log)
    if not wait_until(lambda: watcher.items or proc.poll() is not None, 20):
        fail("the icon did not register with the watcher")
    if not watcher.items:
        fail("the program ended (%s) before registering" % proc.poll())
    return proc


def scenario_tray(bus, watcher, program, log):
    step("registration")
    proc = registered(watcher, program, log)
    service, sender = watcher.items[0]
    print("registered", service, "from", sender)
    icon = Icon(bus, service)

    step("tip, pixmaps and menu")
    tip = icon.prop("ToolTip")
    if str(tip[2]) != "Packetscopia":
        fail("tooltip title %r" % str(tip[2]))
    pixmaps = icon.prop("IconPixmap")
    if not pixmaps:
        fail("no icon pixmaps")
    for w, h, data in pixmaps:
        if w <= 0 or len(data) != 4 * w * h:
            fail("pixmap %dx%d with %d bytes" % (w, h, len(data)))
    print("pixmaps:", ", ".join("%dx%d" % (w, h) for w, h, _ in pixmaps))
    menu_path = str(icon.prop("Menu"))
    print("Menu:", menu_path, " ItemIsMenu:", bool(icon.prop("ItemIsMenu")))
    if menu_path in ("", "/", "/NO_DBUSMENU"):
        fail("the icon exports no menu")

    step("layout while the window is open")
    if X11 and not wait_until(lambda: main_window() is not None, 20):
        fail("no main window")
    rows = icon.layout()
    print(rows)
    shape = [(label, sep) for _, label, _, sep in rows]
    if shape != [("Open Packetscopia", False), ("", True), ("Quit", False)]:
        fail("menu layout %r" % shape)
    if rows[0][2]:
        fail('"Open Packetscopia" enabled while the window is open')
    if not rows[2][2]:
        fail('"Quit" disabled')

    step("ContextMenu is answered at once and opens nothing")
    timed_call("ContextMenu", lambda: icon.item.ContextMenu(dbus.Int32(10), dbus.Int32(10), timeout=10))
    icon.layout()  # one more round trip: whatever the call started has been handled
    if X11 and popups():
        fail("ContextMenu opened a popup")
    if proc.poll() is not None:
        fail("the program ended")

    if X11:
        step("closed window: Open enabled; clicking it shows the window")
        close_window()
        if not wait_until(icon.open_enabled, 10):
            fail('"Open Packetscopia" not enabled after the window closed')
        timed_call("Event clicked on Open", lambda: icon.click("Open Packetscopia"))
        if not wait_until(lambda: main_window() is not None, 10):
            fail('"Open Packetscopia" did not show the window')
        if icon.open_enabled():
            fail('"Open Packetscopia" enabled again with the window open')

        step("Activate (a left click) shows the closed window")
        close_window()
        timed_call("Activate", lambda: icon.item.Activate(dbus.Int32(10), dbus.Int32(10), timeout=10))
        if not wait_until(lambda: main_window() is not None, 10):
            fail("Activate did not show the window")
    else:
        step("Activate on the open window is answered and keeps it")
        timed_call("Activate", lambda: icon.item.Activate(dbus.Int32(10), dbus.Int32(10), timeout=10))
        if icon.open_enabled():
            fail('"Open Packetscopia" enabled after Activate')

    step("Quit ends the program with status 0")
    timed_call("Event clicked on Quit", lambda: icon.click("Quit"))
    status = await_exit(proc, 10)
    if status is None:
        fail("Quit did not end the program")
    if status != 0:
        fail("exit status %d" % status)


def socket_path():
    display = os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY") or ""
    safe = "".join(c if c.isalnum() or c in "._-" else "_" for c in display) or "none"
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], "packetscopia-" + safe)


def scenario_single(bus, watcher, program, log):
    step("a socket left by a crashed program does not block a start")
    stale = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    stale.bind(socket_path())
    stale.close()  # the file stays, with nobody listening
    proc = registered(watcher, program, log)
    icon = Icon(bus, watcher.items[0][0])
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.connect(socket_path())
    except OSError as e:
        fail("the program does not listen in place of the stale socket: %s" % e)
    probe.close()
    if X11 and not wait_until(lambda: main_window() is not None, 20):
        fail("no main window")

    step("a second start shows the first program's window and ends with 0")
    if X11:
        close_window()
    if not wait_until(icon.open_enabled, 10):
        fail('"Open Packetscopia" not enabled after the window closed')
    second = start_program(program, log)
    status = None
    end = time.monotonic() + 20
    while status is None and time.monotonic() < end:
        wait_until(lambda: second.poll() is not None, 1)
        status = second.poll()
    if status is None:
        second.kill()
        second.wait()
        fail("the second start went on running")
    if status != 0:
        fail("the second start ended with %d" % status)
    if X11 and not wait_until(lambda: main_window() is not None, 10):
        fail("the first program's window was not shown")
    if not wait_until(lambda: not icon.open_enabled(), 10):
        fail('"Open Packetscopia" still enabled: the window did not open')
    # A round trip through the bus daemon queues whatever the second start
    # sent before it ended; then handle it.
    bus.list_names()
    ctx = GLib.MainContext.default()
    while ctx.pending():
        ctx.iteration(False)
    if len(watcher.items) != 1:
        fail("%d icons registered" % len(watcher.items))
    if X11 and len([w for w, over in x_windows() if not over]) != 1:
        fail("more than one main window")

    icon.click("Quit")
    if await_exit(proc, 10) != 0:
        fail("Quit did not end the first program with 0")
    if os.path.exists(socket_path()):
        fail("the socket stayed after the program ended")


def main():
    scenario, program = sys.argv[1], sys.argv[2]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    bus.request_name(WATCHER, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    bus.request_name("org.kde.StatusNotifierHost-%d" % os.getpid(), dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    with open(os.path.join(os.environ["TEST_TMP"], "program.log"), "w") as log:
        {"tray": scenario_tray, "single": scenario_single}[scenario](bus, watcher, program, log)
    print("PASS")


if __name__ == "__main__":
    main()
