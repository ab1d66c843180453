#!/usr/bin/python3
"""A status-notifier watcher and host of the tests' own on the session bus
in DBUS_SESSION_BUS_ADDRESS, which starts the program and drives its icon
and exported menu as a panel would.

usage: sni_host.py SCENARIO PROGRAM
  tray    registration, tip, pixmaps, menu layout and its events, Activate,
          ContextMenu, Quit
  single  a stale socket does not block a start; a second start shows the
          first program's window and ends with 0; one icon remains
  savequit  (X11) Quit from the exported menu while the Save As dialog is
          open after a ping of 127.0.0.1: status 0, nothing printed (no
          sanitizer report), no file written
  run     the window's layout as its accessibility objects report it, a
          ping of 127.0.0.1 typed and started through them, a screenshot
          (weston; to $PS_SCREENSHOT when set), then Quit from the menu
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
A11Y_ROOT = "/org/a11y/atspi/accessible/root"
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


class Accessibility(dbus.service.Object):
    """The accessibility bus's launcher and registry, on this same bus: Qt
    then exports its widgets here, where the test reads and drives them."""

    def __init__(self, bus):
        super().__init__(bus, "/org/a11y/bus")
        self.registry = Registry(bus)

    @dbus.service.method("org.a11y.Bus", out_signature="s")
    def GetAddress(self):
        return os.environ["DBUS_SESSION_BUS_ADDRESS"]

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return dbus.Boolean(True)  # IsEnabled, ScreenReaderEnabled


class Registry(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, A11Y_ROOT)
        self.apps = []

    @dbus.service.method("org.a11y.atspi.Socket", in_signature="(so)", out_signature="(so)")
    def Embed(self, plug):
        self.apps.append(str(plug[0]))
        return (self.connection.get_unique_name(), dbus.ObjectPath(A11Y_ROOT))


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


def quit_ends_with_0(icon, proc, timeout):
    """Quit from the exported menu; the program must end at once with status 0."""
    timed_call("Event clicked on Quit", lambda: icon.click("Quit"))
    status = await_exit(proc, timeout)
    if status is None:
        fail("Quit did not end the program")
    if status != 0:
        fail("exit status %d" % status)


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
    quit_ends_with_0(icon, proc, 10)


class Node:
    """One accessibility object of the program."""

    def __init__(self, bus, name, path):
        self.bus, self.name, self.path = bus, name, str(path)
        obj = bus.get_object(name, self.path, introspect=False)
        self.obj = obj
        acc = dbus.Interface(obj, "org.a11y.atspi.Accessible")
        self.acc = acc
        self.role = str(acc.GetRoleName(timeout=10))
        self.label = str(dbus.Interface(obj, PROPS).Get("org.a11y.atspi.Accessible", "Name", timeout=10))

    def children(self):
        return [Node(self.bus, n, p) for n, p in self.acc.GetChildren(timeout=10)]

    def walk(self):
        yield self
        for c in self.children():
            yield from c.walk()

    def extents(self):  # x, y, width, height in the window
        comp = dbus.Interface(self.obj, "org.a11y.atspi.Component")
        return tuple(int(v) for v in comp.GetExtents(dbus.UInt32(1), timeout=10))

    def table(self):
        """Rows of cell texts."""
        props = dbus.Interface(self.obj, PROPS)
        rows = int(props.Get("org.a11y.atspi.Table", "NRows", timeout=10))
        cols = int(props.Get("org.a11y.atspi.Table", "NColumns", timeout=10))
        table = dbus.Interface(self.obj, "org.a11y.atspi.Table")
        out = []
        for r in range(rows):
            out.append([Node(self.bus, *table.GetAccessibleAt(r, c, timeout=10)).label for c in range(cols)])
        return out


def twips(left, top, width, height, frame=(0, 0)):
    return (frame[0] + left // 15, frame[1] + top // 15, width // 15, height // 15)


FRAME = (240 // 15, 555 // 15)


def scenario_run(bus, watcher, program, log):
    step("the window's layout")
    a11y = Accessibility(bus)
    bus.request_name("org.a11y.Bus", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    bus.request_name("org.a11y.atspi.Registry", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    proc = registered(watcher, program, log)
    icon = Icon(bus, watcher.items[0][0])
    if not wait_until(lambda: a11y.registry.apps, 20):
        fail("the program exported no accessibility objects")
    nodes = list(Node(bus, a11y.registry.apps[0], A11Y_ROOT).walk())
    texts = [n for n in nodes if n.role == "text"]
    pushes = {n.label: n for n in nodes if n.role == "push button"}
    trees = [n for n in nodes if n.role == "tree"]
    if len(texts) < 2 or "Ping" not in pushes or len(trees) != 2:
        fail("controls not found: %r" % [(n.role, n.label) for n in nodes])
    expected = [
        ("txtHost", texts[0], twips(1470, 300, 2955, 315, FRAME)),
        ("txtIP", texts[1], twips(1470, 660, 2955, 315, FRAME)),
        ("btnExecute", pushes["Ping"], twips(5505, 285, 975, 375, FRAME)),
        ("Command", pushes["Cancel"], twips(5745, 45, 960, 375)),
        ("TreeView1", trees[0], twips(120, 2040, 6375, 1815, FRAME)),
        ("ListView1", trees[1], twips(120, 3945, 6390, 1455, FRAME)),
    ]
    for name, node, rect in expected:
        if node.extents() != rect:
            fail("%s at %r, designed %r" % (name, node.extents(), rect))

    step("the tabs")
    tabs = {n.label: n for n in nodes if n.role == "page tab"}

    def execute_caption():
        frame = next(n for n in Node(bus, a11y.registry.apps[0], A11Y_ROOT).walk() if n.role == "frame")
        return [c.label for c in frame.children() if c.role == "push button"]
    for tab, caption in [("Trace", "Trace"), ("DNS", "Lookup"), ("Ping", "Ping")]:
        dbus.Interface(tabs[tab].obj, "org.a11y.atspi.Action").DoAction(0, timeout=10)
        if not wait_until(lambda: execute_caption() == [caption], 10):
            fail("tab %s: buttons %r" % (tab, execute_caption()))

    step("a ping of 127.0.0.1")
    host = dbus.Interface(texts[0].obj, "org.a11y.atspi.EditableText")
    if not host.SetTextContents("127.0.0.1", timeout=10):
        fail("the host field took no text")
    dbus.Interface(pushes["Ping"].obj, "org.a11y.atspi.Action").DoAction(0, timeout=10)

    def replies():
        rows = trees[1].table()
        return len(rows) >= 5 and all(r[2] == "127.0.0.1" for r in rows[:5])
    if not wait_until(replies, 60):
        fail("no five replies from 127.0.0.1: %r" % trees[1].table())
    for row in trees[1].table():
        print(" | ".join(row))

    if os.environ.get("WAYLAND_DISPLAY"):
        step("a screenshot")
        shots = os.path.join(os.environ["TEST_TMP"], "shots")
        os.mkdir(shots)
        subprocess.run(["weston-screenshooter"], cwd=shots, check=True, timeout=20)
        taken = [os.path.join(shots, f) for f in os.listdir(shots) if f.endswith(".png")]
        if len(taken) != 1 or os.path.getsize(taken[0]) == 0:
            fail("no screenshot: %r" % taken)
        if os.environ.get("PS_SCREENSHOT"):
            subprocess.run(["cp", taken[0], os.environ["PS_SCREENSHOT"]], check=True)

    step("the tray: Open greyed, Quit ends the program with status 0")
    if icon.open_enabled():
        fail('"Open Packetscopia" enabled while the window is open')
    icon.click("Quit")
    status = await_exit(proc, 10)
    if status != 0:
        fail("Quit: exit status %r" % status)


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


def x_window_titled(title):
    out = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if '"%s"' % title in line:
            wid = line.split()[0]
            info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
            if "Map State: IsViewable" in info:
                return wid
    return None


def scenario_savequit(bus, watcher, program, log):
    if not X11:
        fail("savequit needs X11")
    a11y = Accessibility(bus)
    bus.request_name("org.a11y.Bus", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    bus.request_name("org.a11y.atspi.Registry", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    # Where the dialog's suggested name would be written.
    cwd = os.path.join(os.environ["TEST_TMP"], "cwd")
    os.mkdir(cwd)
    os.chdir(cwd)
    proc = registered(watcher, program, log)
    icon = Icon(bus, watcher.items[0][0])
    if not wait_until(lambda: a11y.registry.apps and main_window() is not None, 20):
        fail("no window or no accessibility objects")

    step("a ping of 127.0.0.1, without name lookups, gives rows to save")
    nodes = list(Node(bus, a11y.registry.apps[0], A11Y_ROOT).walk())
    texts = [n for n in nodes if n.role == "text"]
    pushes = {n.label: n for n in nodes if n.role == "push button"}
    trees = [n for n in nodes if n.role == "tree"]
    resolve = next((n for n in nodes if n.role == "check box"), None)
    if resolve is None:
        fail("no check box")
    states = dbus.Interface(resolve.obj, "org.a11y.atspi.Accessible").GetState(timeout=10)
    if int(states[0]) & (1 << 4):  # ATSPI_STATE_CHECKED
        dbus.Interface(resolve.obj, "org.a11y.atspi.Action").DoAction(0, timeout=10)
    dbus.Interface(texts[0].obj, "org.a11y.atspi.EditableText").SetTextContents("127.0.0.1", timeout=10)
    dbus.Interface(pushes["Ping"].obj, "org.a11y.atspi.Action").DoAction(0, timeout=10)
    if not wait_until(lambda: len(trees[1].table()) >= 5, 60):
        fail("no five replies from 127.0.0.1: %r" % trees[1].table())

    step("Save As from the list's context menu opens the dialog")
    table = dbus.Interface(trees[1].obj, "org.a11y.atspi.Table")
    cell = Node(bus, *table.GetAccessibleAt(0, 1, timeout=10))
    comp = dbus.Interface(cell.obj, "org.a11y.atspi.Component")
    x, y, w, h = (int(v) for v in comp.GetExtents(dbus.UInt32(0), timeout=10))  # on the screen
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "3"], check=True)
    if not wait_until(lambda: popups(), 10):
        fail("no context menu")
    subprocess.run(["xdotool", "key", "s"], check=True)
    if not wait_until(lambda: x_window_titled("Save As") is not None, 10):
        fail("no Save As dialog")

    step("Quit from the exported menu while the dialog is open")
    quit_ends_with_0(icon, proc, 20)
    if os.listdir(cwd):
        fail("files written: %r" % os.listdir(cwd))


def main():
    scenario, program = sys.argv[1], sys.argv[2]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    bus.request_name(WATCHER, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    bus.request_name("org.kde.StatusNotifierHost-%d" % os.getpid(), dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    path = os.path.join(os.environ["TEST_TMP"], "program.log")
    with open(path, "w") as log:
        {"tray": scenario_tray, "single": scenario_single, "run": scenario_run,
         "savequit": scenario_savequit}[scenario](bus, watcher, program, log)
    with open(path) as log:
        printed = log.read()
    if printed:
        fail("the program printed:\n" + printed)
    print("PASS")


if __name__ == "__main__":
    main()
