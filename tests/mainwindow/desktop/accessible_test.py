#!/usr/bin/python3
"""The window as a screen reader sees it: at-spi2-core's bus launcher and
registry on the session bus in DBUS_SESSION_BUS_ADDRESS, the program on the
X server in DISPLAY with Qt's accessibility on, read through pyatspi.
Clicks are real ones (xdotool). The one ping goes to 127.0.0.1.

usage: accessible_test.py PROGRAM
Exits 0 on success, 1 on failure.
"""
import os
import re
import subprocess
import sys
import time

import dbus

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
pyatspi = None  # imported once the accessibility bus is up

# role, name, the name of the label it is labelled by (None: no label)
CONTROLS = [
    ("radio button", "Remote Host", None),
    ("radio button", "Remote IP", None),
    ("text", "Remote Host:", "Remote Host:"),
    ("text", "Remote IP:", "Remote IP:"),
    ("text", "Number of Packets:", "Number of Packets:"),
    ("text", "Chars/Packet Size:", "Chars/Packet Size:"),
    ("text", "Timeout (seconds):", "Timeout (seconds):"),
    ("text", "Time To Live:", "Time To Live:"),
    ("scroll bar", "Number of Packets arrows", None),
    ("scroll bar", "Chars/Packet Size arrows", None),
    ("scroll bar", "Timeout (seconds) arrows", None),
    ("scroll bar", "Time To Live arrows", None),
    ("push button", "Ping", None),
    ("push button", "Cancel", None),
    ("check box", "Resolve DNS Name(s)", None),
    ("tree", "History", None),
    ("tree", "Results", None),
    ("page tab", "Ping", None),
    ("page tab", "About", None),
]

failures = []
# The accessibility bus's launcher, with its log: a failure says whether it died.
servers = []


def servers_report():
    for name, proc, log in servers:
        if proc.poll() is None:
            continue
        print("%s (pid %d) has died with status %s; its log (%s):" % (name, proc.pid, proc.returncode, log),
              file=sys.stderr)
        with open(log) as f:
            print("".join("  | " + line for line in f) or "  (empty)", file=sys.stderr, flush=True)


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr, flush=True)
    servers_report()
    sys.exit(1)


def check(ok, msg):
    if not ok:
        print("FAIL: " + msg, file=sys.stderr, flush=True)
        failures.append(msg)


def step(msg):
    print("--- " + msg, flush=True)


def main():
    program = sys.argv[1]
    tmp = os.environ.get("TEST_TMP", "/tmp")
    procs = []
    try:
        launcher_log = os.path.join(tmp, "launcher.log")
        launcher = subprocess.Popen([LAUNCHER, "--launch-immediately"], stdin=subprocess.DEVNULL,
                                    stdout=open(launcher_log, "w"), stderr=subprocess.STDOUT)
        procs.append(launcher)
        servers.append(("at-spi-bus-launcher", launcher, launcher_log))
        # The launcher owns org.a11y.Bus on the session bus once its bus is up.
        session = dbus.SessionBus()
        if not wait_until(lambda: session.name_has_owner("org.a11y.Bus") or launcher.poll() is not None, 20) \
                or launcher.poll() is not None:
            fail("at-spi-bus-launcher did not start")
        global pyatspi
        import pyatspi  # finds the bus now

        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        prog = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL,
                                stdout=open(os.path.join(tmp, "program.log"), "w"), stderr=subprocess.STDOUT)
        procs.append(prog)
        run(prog)
    finally:
        if failures:  # before the launcher is ended here
            servers_report()
        for p in reversed(procs):
            p.terminate()
        for p in reversed(procs):
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
    if failures:
        sys.exit(1)
    print("PASS")


def wait_until(pred, limit, pump=None):
    end = time.monotonic() + limit
    while not pred():
        if time.monotonic() > end:
            return False
        if pump:
            pump()
        else:
            time.sleep(0.05)
    return True


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def labelled_by(node):
    for rel in node.getRelationSet():
        if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY and rel.getNTargets() > 0:
            return rel.getTarget(0)
    return None


def label_for(node):
    for rel in node.getRelationSet():
        if rel.getRelationType() == pyatspi.RELATION_LABEL_FOR and rel.getNTargets() > 0:
            return rel.getTarget(0)
    return None


def click(node):
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def run(prog):
    desktop = pyatspi.Registry.getDesktop(0)

    def app():
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.get_process_id() == prog.pid:
                return a
        return None

    def window_ready():
        a = app()
        return a is not None and any(n.getRoleName() == "radio button" or n.getRoleName() == "check box"
                                     for n in walk(a))
    if not wait_until(lambda: prog.poll() is None and window_ready(), 30):
        fail("the program's window is not on the accessibility bus")
    nodes = list(walk(app()))

    step("every control's role, name and label")
    print("%-14s %-26s %s" % ("role", "name", "labelled by"))
    found = {}
    for role, name, label in CONTROLS:
        matches = [n for n in nodes if n.getRoleName() == role and n.name == name]
        check(len(matches) == 1, "%d controls with role %r and name %r among %r" % (
            len(matches), role, name, [(n.getRoleName(), n.name) for n in nodes if name in n.name]))
        if not matches:
            continue
        node = matches[0]
        found[(role, name)] = node
        by = labelled_by(node)
        print("%-14s %-26s %s" % (role, name, by.name if by else "-"), flush=True)
        if label is None:
            continue
        check(by is not None and by.getRoleName() == "label" and by.name == label,
              "%r is labelled by %r" % (name, by.name if by else None))
        if by is not None:
            back = label_for(by)
            check(back is not None and back.name == name, "label %r is the label for %r" % (label, back and back.name))
    check(not [n for n in nodes if n.getRoleName() in ("radio button", "text", "scroll bar", "tree")
               and not n.name], "a control without a name: %r" %
          [(n.getRoleName(), n.name) for n in nodes if n.getRoleName() in ("radio button", "text", "scroll bar")
           and not n.name])
    arrows = found.get(("scroll bar", "Number of Packets arrows"))
    check(arrows is not None and "Number of Packets field" in arrows.description,
          "the arrows' description: %r" % (arrows and arrows.description))
    if failures:
        sys.exit(1)

    step("a radio button's checked state follows a click, on it or on its label")
    host, ip = found[("radio button", "Remote Host")], found[("radio button", "Remote IP")]
    check(checked(host) and not checked(ip), "at start: Remote Host checked")
    click(ip)
    check(wait_until(lambda: checked(ip) and not checked(host), 10), "a click on Remote IP checks it alone")
    label = labelled_by(found[("text", "Remote Host:")])
    click(label)
    check(wait_until(lambda: checked(host) and not checked(ip), 10), "a click on \"Remote Host:\" checks Remote Host")

    step("the status bar's text is its name, and its change is announced")
    bars = [n for n in nodes if n.getRoleName() == "status bar"]
    check(len(bars) == 1, "%d status bars" % len(bars))
    names = []

    def on_name(event):
        if event.source is not None and event.source.getRoleName() == "status bar":
            names.append(event.source.name)
    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    resolve = found[("check box", "Resolve DNS Name(s)")]
    if resolve.getState().contains(pyatspi.STATE_CHECKED):
        click(resolve)  # no reverse lookup: the name server is not to be asked
    packets = found[("text", "Number of Packets:")]
    packets.queryEditableText().setTextContents("1")
    found[("text", "Remote Host:")].queryEditableText().setTextContents("127.0.0.1")
    found[("push button", "Ping")].queryAction().doAction(0)

    from gi.repository import GLib
    ctx = GLib.MainContext.default()
    def pump():
        ctx.iteration(False)
        time.sleep(0.02)
    check(wait_until(lambda: "  Ping completed" in names, 20, pump),
          "no name change of the status bar to \"  Ping completed\": %r" % names)
    check(bars and bars[0].name == "  Ping completed", "status bar name %r" % (bars and bars[0].name))

    step("a ping branch's totals are its description, current after a second run to the same target")
    history = found[("tree", "History")]

    def branch():
        for n in walk(history):
            if n is not history and n.name.startswith("127.0.0.1 ("):
                return n
        return None

    def totals(sent):
        return re.compile(r"%d sent, %d received, 0%% loss\nround trip min/avg/max \d+/\d+/\d+ ms" % (sent, sent))

    def check_branch(sent):
        node = branch()
        check(node is not None, "no branch of 127.0.0.1 in the history tree after %d requests" % sent)
        if node is not None:
            print("%s: %r" % (node.name, node.description), flush=True)
            check(totals(sent).fullmatch(node.description), "the branch's description after %d requests: %r"
                  % (sent, node.description))
    check_branch(1)
    described = []

    def on_description(event):
        if event.source is not None and event.source.name.startswith("127.0.0.1 ("):
            described.append(event.source.description)
    pyatspi.Registry.registerEventListener(on_description, "object:property-change:accessible-description")
    names.clear()
    packets.queryEditableText().setTextContents("3")
    found[("push button", "Ping")].queryAction().doAction(0)
    check(wait_until(lambda: "  Ping completed" in names, 20, pump), "the second ping did not complete: %r" % names)
    check_branch(3)
    # Announced while the branch grew: once a frame at most, so never more
    # often than lines came, and last with the totals of all three.
    check(wait_until(lambda: described and totals(3).fullmatch(described[-1]), 10, pump),
          "no description change to the totals of three requests: %r" % described)
    check(len(described) <= 3, "%d description changes for three lines: %r" % (len(described), described))
    print("description changes heard: %r" % described, flush=True)
    pyatspi.Registry.deregisterEventListener(on_description, "object:property-change:accessible-description")
    pyatspi.Registry.deregisterEventListener(on_name, "object:property-change:accessible-name")

    step("the branch's round-trip window: its name is its title, its description the totals")
    node = branch()
    check(node is not None, "no branch to show the round trips of")
    if node is None:
        return
    click(node)  # selects the branch; its menu then comes from the keyboard
    subprocess.run(["xdotool", "key", "--delay", "100", "Menu", "r"], check=True)

    def round_trips():
        a = app()
        for i in range(a.childCount if a is not None else 0):
            n = a.getChildAtIndex(i)
            if n is not None and n.name.startswith("Round trips: "):
                return n
        return None
    check(wait_until(lambda: round_trips() is not None, 10, pump), "no round-trip window after Show Round Trips")
    window = round_trips()
    if window is None:
        return
    print("%s: %r" % (window.name, window.description), flush=True)
    check(window.name == "Round trips: " + node.name, "the window's name %r for the branch %r" % (window.name, node.name))
    check(re.fullmatch(r"3 sent, 3 received, 0% loss\nround trip min/avg/max (\d+\.\d{3}/){2}\d+\.\d{3} ms, "
                       r"jitter \d+\.\d{3} ms", window.description),
          "the window's description: %r" % window.description)
    # Loopback answers in microseconds: the finer time shows what 0 ms hides.
    check("/0.000 ms, jitter" not in window.description,
          "the round trips' largest is 0.000 ms: %r" % window.description)
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    check(wait_until(lambda: round_trips() is None, 10, pump), "Escape left the round-trip window open")


if __name__ == "__main__":
    main()
