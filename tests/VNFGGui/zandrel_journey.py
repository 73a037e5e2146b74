#!/usr/bin/python3
# Drives the running desktop program through its accessibility interface, as
# a user would: the start dialog's device list and "Create new project", the
# project's tabs, "Detect cameras", Start on all cameras until both cameras
# transmit into their picture windows with rising frame counters, a
# screenshot of the screen, Stop, Save picture (PNG) and Save raw file of the
# active picture window, Save project as, Close and Exit from the start
# dialog. Arguments: the folder for the files it saves, the screenshot's path,
# the number of cameras to expect. Ends with 0 when every step held.
import json
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi

folder, screenshot, cameras_expected = sys.argv[1], sys.argv[2], int(sys.argv[3])
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def wait_for(condition, timeout=30.0):
    end = time.time() + timeout
    while time.time() < end:
        try:
            value = condition()
            if value:
                return value
        except Exception:  # the tree changes under us while windows come and go
            pass
        time.sleep(0.2)
    return None


def nodes(root, role=None, name=None, prefix=None, depth=40):
    found = []

    def walk(node, level):
        if node is None or level > depth:
            return
        try:
            node_role, node_name = node.getRoleName(), node.name
        except Exception:
            return
        if (role is None or node_role == role) and (name is None or node_name == name) and (
                prefix is None or node_name.startswith(prefix)):
            found.append(node)
        try:
            for child in node:
                walk(child, level + 1)
        except Exception:
            pass

    walk(root, 0)
    return found


def one(root, **query):
    found = nodes(root, **query)
    return found[0] if found else None


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Zandrel":
            return app
    return None


def press(node):
    # A command that opens a modal dialog answers only once the dialog has
    # closed: the call's time-out is expected then.
    try:
        action = node.queryAction()
        names = [action.getName(i).lower() for i in range(action.nActions)]
        # A tool button with a menu offers its press beside showing the menu.
        action.doAction(names.index("press") if "press" in names else 0)
    except Exception:
        pass


def click(node, where=0.25):
    # A tool button with a menu is clicked where its own action is, as a user
    # clicks it (its accessible actions only show the menu).
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = extents.x + int(extents.width * where), extents.y + extents.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=False)


def showing(root, **query):
    for node in nodes(root, **query):
        if node.getState().contains(pyatspi.STATE_SHOWING):
            return node
    return None


def text_of(node):
    return node.queryText().getText(0, -1)


# The program's accessible tree grows large once camera pages fill: the
# places the journey looks at are found once, while it is small, and searched
# on their own afterwards.
places = {}


def messages(app):
    # The system-messages pane: the text view in the dock of that title.
    if "messages" not in places:
        dock = one(app, role="frame", name="System messages", depth=8)
        places["messages"] = one(dock, role="text")
    return text_of(places["messages"])


def answer_save_dialog(app, title, path):
    # The dialog's file name field has the focus: the name is typed there and
    # confirmed with Return, as a user does.
    dialog = wait_for(lambda: one(app, role="dialog", name=title, depth=1), 20)
    if not check(dialog is not None, "the dialog '%s' opens" % title):
        return
    try:
        subprocess.run(["xdotool", "search", "--sync", "--name", "^%s$" % title, "windowfocus", "sleep", "0.3",
                        "type", "--delay", "10", path], check=False, timeout=30)
        subprocess.run(["xdotool", "key", "Return"], check=False, timeout=10)
    except subprocess.TimeoutExpired:
        check(False, "the dialog '%s' takes the file name" % title)
    wait_for(lambda: one(app, role="dialog", name=title, depth=1) is None, 20)


def image_size(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True)
    return tuple(int(v) for v in out.stdout.split()) if out.returncode == 0 else None


Atspi.set_timeout(3000, 30000)
app = wait_for(program, 60)
if not check(app is not None, "the program shows itself"):
    sys.exit(1)

# The start dialog: the demo device in the selector, then a new project.
start = wait_for(lambda: one(app, role="push button", name="Create new project"), 60)
check(start is not None, "the start dialog offers 'Create new project'")
combo = one(app, role="combo box")
devices = [item.name for item in nodes(combo, role="menu item")] if combo else []
if not devices and combo:
    devices = [combo.name]
check(any("VORN" in d for d in devices), "the device selector lists the demo device: %s" % devices)
press(start)


def main_window():
    window = one(app, role="frame", prefix="Zandrel", depth=1)
    return window if window is not None and "Project: <New unnamed>" in window.name else None


frame = wait_for(main_window)
check(frame is not None, "a new unnamed project")
tabs = wait_for(lambda: [t.name for t in nodes(frame, role="page tab", depth=12)])
for tab in ("Description", "Frame Grabber"):
    check(tab in (tabs or []), "the project's tab '%s' (%s)" % (tab, tabs))
check(any(t in ("Camera", "Cameras") for t in (tabs or [])), "the project's camera tab (%s)" % tabs)
messages(app)
toolbar = one(frame, role="tool bar", depth=4)
menus = one(frame, role="menu bar", depth=2)
mdi = one(frame, role="layered pane", depth=4)
check(toolbar is not None and menus is not None and mdi is not None, "the tool bar, the menu bar and the MDI area")


def choose(title, name):
    # Opens the menu with the mouse and clicks its entry, as a user does (an
    # entry's accessible action would wait for the dialog it opens).
    top = one(menus, role="menu item", name=title, depth=1)
    click(top, 0.5)
    entry = wait_for(lambda: showing(top, role="menu item", name=name), 10)
    if check(entry is not None, "the menu %s offers %s" % (title, name)):
        click(entry, 0.5)

# Detect cameras: both found and opened.
detect = wait_for(lambda: showing(toolbar, role="push button", name="Detect cameras"))
check(detect is not None, "the Detect cameras button")
click(detect)
found = wait_for(lambda: "Found %d camera(s)" % cameras_expected in messages(app), 60)
check(found, "Detect cameras finds %d" % cameras_expected)
check(wait_for(lambda: "%d camera(s) opened" % cameras_expected in messages(app), 30), "the cameras open")

# Start on all cameras: each transmits into its own picture window.
start_all = wait_for(lambda: showing(toolbar, role="push button", name="Start transmission on all cameras"))
check(start_all is not None, "the Start button for all cameras")
click(start_all)
transmitting = wait_for(lambda: messages(app).count("Transmitting data") >= cameras_expected, 30)
check(transmitting, "every camera reaches state 2 (Transmitting data)")


def picture_windows():
    # Each picture window's sub-window is titled with its camera's number.
    found = [w for w in nodes(mdi, role="frame", depth=1) if ": " in w.name]
    return found if len(found) >= cameras_expected else None


windows = wait_for(picture_windows, 30)
check(windows is not None and len(windows) == cameras_expected, "a live picture window per camera")


def status_labels(window):
    # The picture window's status bar, straight down its tree: a search of
    # the whole window is slow while frames keep its thread busy.
    labels = []
    for part in window:
        for bar in part:
            if bar.getRoleName() == "status bar":
                labels += [label.name for label in bar if label.getRoleName() == "label"]
    return labels


def counters():
    values = []
    for window in windows or []:
        for text in status_labels(window):
            if text.startswith("Frames acquired: "):
                values.append(int(text.split(": ")[1]))
    return values


first = wait_for(lambda: counters() if len(counters()) == cameras_expected else None, 20) or []
later = wait_for(lambda: counters() if len(counters()) == cameras_expected and all(
    b > a for a, b in zip(first, counters())) else None, 20)
check(later is not None, "the frame counters rise (%s, then %s)" % (first, later))
time.sleep(0.5)  # let the last pictures reach the screen before it is captured
shot = subprocess.run(["import", "-window", "root", screenshot])
check(shot.returncode == 0 and os.path.getsize(screenshot) > 0, "a screenshot of the main window: " + screenshot)

stop_all = wait_for(lambda: showing(toolbar, role="push button", name="Stop transmission on all cameras"))
check(stop_all is not None, "the Stop button for all cameras")
click(stop_all)
check(wait_for(lambda: messages(app).count("Stopped") >= cameras_expected, 30), "every camera stops")

# Save picture and raw file of the active picture window.
size = None
for window in windows or []:
    labels = [text for text in status_labels(window) if text.startswith("Video format: ")]
    if labels:
        w, h = labels[0].split(": ")[1].split(":")
        size = (int(w), int(h))
check(size is not None, "the picture window tells the camera's size: %s" % (size,))
choose("Stream", "Save picture...")
png = os.path.join(folder, "journey-frame.png")
answer_save_dialog(app, "Save Image", png)
check(wait_for(lambda: os.path.exists(png), 10) and image_size(png) == size,
      "the saved PNG has the camera's size (%s)" % (image_size(png) if os.path.exists(png) else None,))
choose("Stream", "Save raw file...")
raw = os.path.join(folder, "journey-frame.raw")
answer_save_dialog(app, "Save Raw File", raw)
check(wait_for(lambda: os.path.exists(raw), 10) and size is not None and os.path.getsize(raw) == size[0] * size[1],
      "the raw file holds one Mono8 frame of the camera's size (%s bytes)" %
      (os.path.getsize(raw) if os.path.exists(raw) else None))

# Save project as: schema 2.
choose("File", "Save Project as...")
project = os.path.join(folder, "journey.fgprj")
answer_save_dialog(app, "Save File", project)
saved = wait_for(lambda: os.path.exists(project), 10)
check(saved and json.load(open(project)).get("Schema version") == 2, "the project file carries schema version 2")

# Close, and Exit from the start dialog that comes back.
choose("File", "Close")
exit_button = wait_for(lambda: one(app, role="push button", name="Exit", depth=4), 30)
check(exit_button is not None, "after Close the start dialog comes back")
press(exit_button)
sys.exit(1 if failures else 0)
