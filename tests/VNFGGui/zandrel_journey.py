#!/usr/bin/python3
# Drives the running desktop program through its accessibility interface, as
# a user would: the start dialog's device list and "Create new project", the
# project's tabs, "Detect cameras", Start on all cameras until both cameras
# transmit into their picture windows with rising frame counters, a
# screenshot of the main window with the picture windows tiled, Stop, Save
# picture (PNG) and Save raw file of the first camera's picture window, its
# replay mode entered and left, Save project as, "Close selected camera" on the
# Cameras page, Close and Exit from the start dialog. Arguments: the program,
# the folder for the files it saves (empty), the screenshot's path, the number
# of cameras to expect, and the board ("simulator" for the camera-simulator
# board, whose project has no grabber page and whose picture windows count
# frames sent; any other value for a grabber). Ends with 0 when every step
# held and the program ended with 0.
import atexit
import json
import os
import re
import subprocess
import sys

import pyatspi
from gi.repository import Atspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zandrel_driver import (answer_save_dialog, check, choose, click, exit_code, failures,  # noqa: E402
                            image_size, messages, nodes, one, open_tab, press, program, showing, start_program,
                            status_label_nodes, wait_for)

zandrel, folder, screenshot, cameras_expected = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
simulator = len(sys.argv) > 5 and sys.argv[5] == "simulator"
# The counter of a picture window: frames the grabber acquired, or frames the
# camera simulator sent.
counter_prefix = "Frames sent: " if simulator else "Frames acquired: "
Atspi.set_timeout(3000, 30000)
process = start_program(zandrel)
atexit.register(lambda: process.poll() is None and process.kill())  # a driver that stops early ends it too
app = wait_for(program, 60)
if not check(app is not None, "the program shows itself"):
    process.kill()
    sys.exit(1)

# The start dialog: the demo device in the selector, then a new project.
start = wait_for(lambda: one(app, role="push button", name="Create new project"), 60)
check(start is not None, "the start dialog offers 'Create new project'")
combo = one(app, role="combo box")
devices = [item.name for item in nodes(combo, role="menu item")] if combo else []
if not devices and combo:
    devices = [combo.name]
check(any("(virtual)" in d for d in devices), "the device selector lists the demo device: %s" % devices)
press(start)


def main_window():
    window = one(app, role="frame", prefix="Zandrel", depth=1)
    return window if window is not None and "Project: <New unnamed>" in window.name else None


def enabled(node):
    return node if node is not None and node.getState().contains(pyatspi.STATE_SENSITIVE) else None


frame = wait_for(main_window)
check(frame is not None, "a new unnamed project")
tabs = wait_for(lambda: [t.name for t in nodes(frame, role="page tab", depth=12)])
for tab in ("Description", "Video source" if simulator else "Frame Grabber"):
    check(tab in (tabs or []), "the project's tab '%s' (%s)" % (tab, tabs))
check(any(t in ("Camera", "Cameras") for t in (tabs or [])), "the project's camera tab (%s)" % tabs)
messages(app)
toolbar = one(frame, role="tool bar", depth=4)
menus = one(frame, role="menu bar", depth=2)
mdi = one(frame, role="layered pane", depth=4)
check(toolbar is not None and menus is not None and mdi is not None, "the tool bar, the menu bar and the MDI area")


# Detect cameras: both found and opened. The acquisition buttons are found
# once the cameras are open and before they stream: a search while pictures
# keep the program's thread busy costs many times more.
detect = wait_for(lambda: showing(toolbar, role="push button", name="Detect cameras"))
check(detect is not None, "the Detect cameras button")
click(detect)


def take_screenshot():
    window_shot = 'import -window "$(xdotool search --name "^Zandrel.*Project: " | head -n1)" "$0"'
    shot = subprocess.run(["sh", "-c", window_shot, screenshot], timeout=60)
    check(shot.returncode == 0 and os.path.exists(screenshot) and os.path.getsize(screenshot) > 0,
          "a screenshot of the main window: " + screenshot)


def stream_save_and_replay():
    # The cameras found and opened stream into their picture windows, stop,
    # and the first one's frame is saved and replayed.
    found = wait_for(lambda: "Found %d camera(s)" % cameras_expected in messages(app), 60)
    check(found, "Detect cameras finds %d" % cameras_expected)
    check(wait_for(lambda: "%d camera(s) opened" % cameras_expected in messages(app), 30), "the cameras open")
    start_all = wait_for(lambda: enabled(showing(toolbar, role="push button", name="Start transmission on all cameras",
                                                 depth=2)))
    stop_all = wait_for(lambda: one(toolbar, role="push button", name="Stop transmission on all cameras", depth=2))
    check(start_all is not None and stop_all is not None, "the Start and Stop buttons for all cameras")

    # The window as large as the screen, so that the picture windows side by side
    # show their pictures whole.
    subprocess.run(["xdotool", "search", "--name", "^Zandrel.*Project: ", "windowmove", "0", "0", "windowsize", "1600",
                    "1200"], check=False, timeout=30)

    # Start on all cameras: each transmits into its own picture window.
    click(start_all)
    def cameras_in(state):
        # The cameras whose last state message is `state`.
        last = dict(re.findall(r"State of camera '(.+?)': (.+)", messages(app)))
        cameras = sorted(camera for camera, text in last.items() if text.strip() == state)
        return cameras if len(cameras) >= cameras_expected else None


    transmitting = wait_for(lambda: cameras_in("Transmitting data"), 30)
    check(transmitting, "every camera reaches state 2, Transmitting data (%s)" % transmitting)


    def picture_windows():
        # Each picture window's sub-window is titled with its camera's number;
        # it counts once its status bar shows the frame counter.
        found = [w for w in nodes(mdi, role="frame", depth=1) if ": " in w.name]
        if len(found) < cameras_expected:
            return None
        labels = [status_label_nodes(w) for w in found]
        if not all(any(
                label.name.startswith(counter_prefix) for label in own) for own in labels):
            return None
        return list(zip(found, labels))


    windows = wait_for(picture_windows, 30) or []
    check(len(windows) == cameras_expected, "a live picture window per camera")


    def status(prefix):
        # The value of each window's status label that starts with `prefix`.
        values = []
        for _, labels in windows:
            texts = [label.name for label in labels if label.name.startswith(prefix)]
            values += [texts[0][len(prefix):]] if texts else []
        return values if len(values) == cameras_expected else None


    def counters():
        values = status(counter_prefix)
        return [int(v) for v in values] if values else None


    def risen(before):
        # The counters once every one of them has passed its value in `before`.
        now = counters()
        return now if now and before and all(b > a for a, b in zip(before, now)) else None


    first = wait_for(counters, 20)
    later = wait_for(lambda: risen(first), 20)
    check(later is not None, "the frame counters rise (%s, then %s)" % (first, later))
    choose(menus, "Window", "Tile")


    def side_by_side():
        # The picture windows once none covers another.
        boxes = [w.queryComponent().getExtents(pyatspi.DESKTOP_COORDS) for w, _ in windows]
        return all(a.x + a.width <= b.x or b.x + b.width <= a.x or a.y + a.height <= b.y or b.y + b.height <= a.y
                   for i, a in enumerate(boxes) for b in boxes[i + 1:])


    check(wait_for(side_by_side, 20), "the picture windows tiled side by side")
    take_screenshot()

    check(wait_for(lambda: enabled(stop_all), 30), "the Stop button is enabled while the cameras transmit")
    click(stop_all)
    stopped = wait_for(lambda: cameras_in("Stopped"), 30)
    check(stopped, "every camera stops (%s)" % stopped)

    # Save picture and raw file of the first camera's picture window, made the
    # active one as a user does, with a click on its title (the program takes the
    # click before the menu clicks that follow it). The two cameras differ in size.
    first_window = min(windows, key=lambda w: w[0].name)
    title = first_window[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    title_x, title_y = str(title.x + title.width // 2), str(title.y + 8)
    subprocess.run(["xdotool", "mousemove", title_x, title_y, "click", "1"], check=False)
    formats = [label.name for label in first_window[1] if label.name.startswith("Video format: ")]
    size = tuple(int(v) for v in formats[0].split(": ")[1].split(":")) if formats else None
    check(size is not None, "the picture window tells the camera's size: %s" % (size,))
    choose(menus, "Stream", "Save picture...")
    png = os.path.join(folder, "journey-frame.png")
    answer_save_dialog(app, "Save Image", png)
    check(wait_for(lambda: image_size(png) == size, 10),
          "the saved PNG has the camera's size (%s)" % (image_size(png),))
    choose(menus, "Stream", "Save raw file...")
    raw = os.path.join(folder, "journey-frame.raw")
    answer_save_dialog(app, "Save Raw File", raw)
    check(wait_for(lambda: size is not None and os.path.getsize(raw) == size[0] * size[1], 10),
          "the raw file holds one Mono8 frame of the camera's size (%s bytes)" %
          (os.path.getsize(raw) if os.path.exists(raw) else None))

    # The buffered frames replayed: the window's Replay Mode entered and left, as
    # a user does with its tool-bar button.
    # The window maximised with a double click on its title, so that its tool
    # bar shows every button in replay mode too. A checkable action: a toggle
    # button on the window's tool bar.
    subprocess.run(["xdotool", "mousemove", title_x, title_y, "click", "--repeat", "2", "1"], check=False)
    replay = wait_for(lambda: showing(first_window[0], name="Replay Mode", depth=8), 20)
    check(replay is not None, "the picture window offers Replay Mode")
    if replay is not None:
        click(replay, 0.5)
        check(wait_for(lambda: 'switched to "Replay mode"' in messages(app), 20),
              "the picture window enters replay mode")
        # The tool bar changes in replay mode: the button is looked up again.
        replay = wait_for(lambda: showing(first_window[0], name="Replay Mode", depth=8), 20) or replay
        click(replay, 0.5)
        check(wait_for(lambda: 'existed "Replay mode"' in messages(app), 20),
              "the picture window leaves replay mode")


if cameras_expected > 0:
    stream_save_and_replay()
else:
    # A board without a camera: the detection tells so, and nothing streams.
    check(wait_for(lambda: "No cameras detected" in messages(app), 60), "Detect cameras finds none")
    take_screenshot()

# Save project as: schema 2.
choose(menus, "File", "Save Project as...")
project = os.path.join(folder, "journey.fgprj")
answer_save_dialog(app, "Save File", project)


def schema():
    with open(project) as file:
        return json.load(file).get("Schema version")


check(wait_for(lambda: schema() == 2, 10), "the project file carries schema version 2")

# The Cameras page closes the stopped first camera, as a user does with the
# button beside the camera selector ("Close selected camera" is its tip). The
# camera simulator's project shows its one camera on a page without one.
camera_tab = next((t for t in ("Cameras", "Camera") if t in (tabs or [])), "Cameras")
open_tab(frame, camera_tab)


def close_button():
    for button in nodes(frame, role="push button", depth=16):
        if button.description == "Close selected camera" and button.getState().contains(pyatspi.STATE_SHOWING):
            return button
    return None


if cameras_expected > 0 and not simulator:
    close_camera = wait_for(close_button, 30)
    check(close_camera is not None, "the Cameras page offers 'Close selected camera'")
    if close_camera is not None:
        click(close_camera, 0.5)
    closed = wait_for(lambda: re.search(r"State of camera '.+?': Closed", messages(app)), 30)
    check(closed, "the first camera closes")

# Close, and Exit from the start dialog that comes back.
choose(menus, "File", "Close")
exit_button = wait_for(lambda: one(app, role="push button", name="Exit", depth=4), 30)
check(exit_button is not None, "after Close the start dialog comes back")
press(exit_button)
code = exit_code(process) if exit_button is not None else exit_code(process, 0)
check(code == 0, "the program ends with 0 (%s)" % code)
sys.exit(1 if failures else 0)
