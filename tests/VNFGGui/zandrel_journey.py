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

from gi.repository import Atspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zandrel_driver import (answer_save_dialog, check, click, failures, image_size, messages, nodes, one,  # noqa: E402
                            press, program, showing, status_labels, wait_for, choose)

folder, screenshot, cameras_expected = sys.argv[1], sys.argv[2], int(sys.argv[3])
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
choose(menus, "Stream", "Save picture...")
png = os.path.join(folder, "journey-frame.png")
answer_save_dialog(app, "Save Image", png)
check(wait_for(lambda: os.path.exists(png), 10) and image_size(png) == size,
      "the saved PNG has the camera's size (%s)" % (image_size(png) if os.path.exists(png) else None,))
choose(menus, "Stream", "Save raw file...")
raw = os.path.join(folder, "journey-frame.raw")
answer_save_dialog(app, "Save Raw File", raw)
check(wait_for(lambda: os.path.exists(raw), 10) and size is not None and os.path.getsize(raw) == size[0] * size[1],
      "the raw file holds one Mono8 frame of the camera's size (%s bytes)" %
      (os.path.getsize(raw) if os.path.exists(raw) else None))

# Save project as: schema 2.
choose(menus, "File", "Save Project as...")
project = os.path.join(folder, "journey.fgprj")
answer_save_dialog(app, "Save File", project)
saved = wait_for(lambda: os.path.exists(project), 10)
check(saved and json.load(open(project)).get("Schema version") == 2, "the project file carries schema version 2")

# Close, and Exit from the start dialog that comes back.
choose(menus, "File", "Close")
exit_button = wait_for(lambda: one(app, role="push button", name="Exit", depth=4), 30)
check(exit_button is not None, "after Close the start dialog comes back")
press(exit_button)
sys.exit(1 if failures else 0)
