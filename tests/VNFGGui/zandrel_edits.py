#!/usr/bin/python3
# Drives the real desktop program on a 1024x768 screen as a user edits a
# project, typing into the camera page's editors with the keyboard:
#  - the start dialog fits the screen (zandrel-edits-start.png), and so does
#    the main window as the program places it;
#  - a 22-character DeviceUserID, too long for the camera's 16-byte register,
#    is refused with one error message, and the form and the camera keep the
#    old name;
#  - a Width typed digit by digit is written once, with the whole number, and
#    reads back from the camera;
#  - Escape in the middle of a DeviceUserID edit writes nothing;
#  - Save as to a folder nobody may write to fails with one error box and one
#    message, and leaves the project open and out of the recent projects
#    (zandrel-edits-failed-save.png);
#  - a further feature ticked "Save"; Close asks, Cancel keeps the project,
#    Save asks for a file name and writes the file with the written value,
#    and the start dialog that follows lists it;
#  - the start dialog lists the saved project; a double click reopens it in a
#    new run of the program, whose camera page shows the saved Width, ticked;
#    unticking a feature alone makes Exit ask; Discard, and the program ends
#    with 0.
# Arguments: the program, the folder for the files it writes, and the run
# ("first" or "second", each in a session of its own, the second after the
# first in the same HOME).
import glob
import json
import os
import re
import subprocess
import sys

import pyatspi
from gi.repository import Atspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zandrel_driver import (answer, answer_save_dialog, check, choose, click, failures, filter_page,  # noqa: E402
                            messages, new_project, nodes, one, open_menu, open_tab, press, question, row,
                            showing, start_in_home, wait_for)

zandrel, folder, run = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
Atspi.set_timeout(3000, 30000)
SCREEN = (1024, 768)
logs = os.path.join(folder, "logs")
os.makedirs(logs, exist_ok=True)
# The library logs at debug level, so that every write of a feature leaves
# its line in the log file.
SETTINGS = [("_debug.VNFGLib.ServiceLessRun", 1), ("_conf.LogLevel.(Default)", 7)]
ENVIRONMENT = {"VORN_ZANDREL_LOGS": logs}
LONG_NAME = "A-name-of-22-letters-x"
WIDTH = "1234"
saved = os.path.join(folder, "edits.fgprj")
lost = "/proc/lost.fgprj"


def log_lines(pattern):
    # The lines of this run's log files that match `pattern`.
    found = []
    for path in glob.glob(os.path.join(logs, "**", "*"), recursive=True):
        if os.path.isfile(path):
            with open(path, errors="replace") as f:
                found += [line for line in f if re.search(pattern, line)]
    return found


def writes(feature):
    return log_lines(r"Setting value of property %s to: .* succeeded\." % re.escape(feature))


def message_lines(app, text):
    return [line for line in messages(app).splitlines() if text in line]


def inside_screen(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (box.x >= 0 and box.y >= 0 and box.x + box.width <= SCREEN[0] and box.y + box.height <= SCREEN[1],
            (box.x, box.y, box.width, box.height))


def screen_shot(name, what):
    # The whole screen: the dialogs on show sit above the main window.
    path = os.path.join(folder, name)
    if os.path.exists(path):
        os.remove(path)
    shot = subprocess.run(["import", "-window", "root", path], check=False, timeout=60)
    check(shot.returncode == 0 and os.path.exists(path), "a screenshot of %s: %s" % (what, path))


def main_window(app, project_name):
    window = one(app, role="frame", prefix="Zandrel", depth=1)
    return window if window is not None and window.name.endswith("Project: " + project_name) else None


def detect_cameras(app, frame):
    before = messages(app).count("camera(s) opened")
    toolbar = one(frame, role="tool bar", depth=4)
    detect = wait_for(lambda: showing(toolbar, role="push button", name="Detect cameras"))
    if check(detect is not None, "the Detect cameras button"):
        click(detect)
    check(wait_for(lambda: messages(app).count("camera(s) opened") > before, 60), "Detect cameras opens the cameras")


def feature_row(project, name):
    # The page filtered down to the feature: its tree and its row.
    tree = filter_page(project, name)
    found = wait_for(lambda: row(tree, name), 10) if tree else None
    check(found is not None, "the camera page shows %s (%s)" % (name, found))
    return tree, found


def cell(tree, name, column):
    columns = tree.queryTable().nColumns
    cells = [c for c in tree if c.getRoleName() == "table cell"]
    for i in range(0, len(cells) - columns + 1, columns):
        if cells[i].name == name:
            return cells[i + column]
    return None


def type_into_value(tree, name, text, end):
    # A click on the value opens the row's editor with the focus; the text
    # replaces the editor's, key by key, and `end` (Return or Escape) closes it.
    click(cell(tree, name, 1), 0.5)
    subprocess.run(["xdotool", "key", "ctrl+a", "type", "--delay", "30", text], check=False, timeout=60)
    subprocess.run(["xdotool", "key", end], check=False, timeout=10)


def tick_save(tree, name):
    # The "Save" box sits at the left of its cell.
    click(cell(tree, name, tree.queryTable().nColumns - 1), 0.25)



def menu_entries(menus, title, last):
    # The names of a menu's entries on show (its entry `last` tells it is
    # open); the menu is closed again.
    entry = open_menu(menus, title, last)
    names = [m.name for m in nodes(entry.parent, role="menu item", depth=1) if m.getState().contains(
        pyatspi.STATE_SHOWING)] if entry is not None else []
    subprocess.run(["xdotool", "key", "Escape"], check=False, timeout=10)
    return names


def recent_projects(app):
    dialog = one(app, role="dialog", name="Zandrel", depth=1)
    lists = [child for child in dialog if child.getRoleName() == "list"] if dialog is not None else []
    return [item for item in lists[0] if item.getRoleName() == "list item"] if lists else []


def end(process, code_wanted=0):
    try:
        code = process.wait(60)
    except subprocess.TimeoutExpired:
        process.kill()
        code = process.wait()
    check(code == code_wanted, "the program ends with %d (%s)" % (code_wanted, code))


def main_window_placed(frame):
    # The main window as the program placed it, menu bar and status bar
    # included, on the same screen, once the new project's pages have grown
    # it (before the journey moves it aside).
    fits = wait_for(lambda: inside_screen(frame)[0], 5)
    check(fits, "the main window lies inside the %dx%d screen %s" % (SCREEN + (inside_screen(frame)[1],)))


def first_run():
    process, app = start_in_home(zandrel, "edits", SETTINGS, ENVIRONMENT)
    if app is None:
        process.kill()
        return
    # The start dialog whole on the 1024x768 screen.
    dialog = wait_for(lambda: one(app, role="dialog", name="Zandrel", depth=1), 60)
    if check(dialog is not None, "the start dialog"):
        wait_for(lambda: showing(dialog, role="push button", name="Create new project"), 20)
        fits, box = inside_screen(dialog)
        check(fits, "the start dialog lies inside the %dx%d screen %s" % (SCREEN + (box,)))
        screen_shot("zandrel-edits-start.png", "the start dialog")
    frame = new_project(app, main_window_placed)
    if frame is None:
        process.kill()
        return
    detect_cameras(app, frame)
    project = one(frame, role="frame", name="Project", depth=2)
    open_tab(project, "Cameras")

    # A name that fits, then one of 22 characters the 16-byte field refuses.
    tree, _ = feature_row(project, "DeviceUserID")
    type_into_value(tree, "DeviceUserID", "Line-3 camera", "Return")
    check(wait_for(lambda: len(writes("DeviceUserID")) == 1, 20), "a name that fits is written")
    type_into_value(tree, "DeviceUserID", LONG_NAME, "Return")
    refused = "Setting value of parameter 'DeviceUserID'' to %s FAILED" % LONG_NAME
    check(wait_for(lambda: message_lines(app, refused), 20), "the 22-character name is refused")
    kept = wait_for(lambda: row(tree, "DeviceUserID"), 10)
    check(kept is not None and kept[1] == "Line-3 camera", "the form reads the old name back (%s)" % kept)

    # Escape in the middle of an edit.
    type_into_value(tree, "DeviceUserID", "abandoned", "Escape")

    # Width typed digit by digit: the keys and the edits before have all been
    # handled once its write is in the log.
    tree, width = feature_row(project, "Width")
    check(width is not None and width[1] != WIDTH, "Width starts elsewhere than %s (%s)" % (WIDTH, width))
    type_into_value(tree, "Width", WIDTH, "Return")
    check(wait_for(lambda: writes("Width"), 20), "Width is written")
    check(wait_for(lambda: row(tree, "Width") == ["Width", WIDTH, "", True], 10),
          "the form reads Width back from the camera, ticked to save (%s)" % row(tree, "Width"))
    lines = writes("Width")
    check(len(lines) == 1 and lines[0].rstrip().endswith("to: %s succeeded." % WIDTH),
          "one write of Width, with the whole number: %s" % lines)
    check(len(message_lines(app, refused)) == 1, "one message for the refused name: %s" % message_lines(app, "FAILED"))
    check(len(writes("DeviceUserID")) == 1, "Escape wrote nothing: %s" % writes("DeviceUserID"))
    tree, name = feature_row(project, "DeviceUserID")
    check(name is not None and name[1] == "Line-3 camera" and name[3], "the camera keeps its name (%s)" % name)

    # Save as into /proc: one error box, one message, the project still open.
    menus = one(frame, role="menu bar", depth=2)
    choose(menus, "File", "Save Project as...")
    answer_save_dialog(app, "Save File", lost)
    box = wait_for(lambda: question(app), 20)
    check(box is not None and "The project was not saved." in (one(box, role="label") or box).name,
          "an error box says the project was not saved")
    screen_shot("zandrel-edits-failed-save.png", "the failed save")
    answer(app, "OK")
    why = "Couldn't open project file '%s' for writing" % lost
    check(len(message_lines(app, why)) == 1, "the messages say why once: %s" % message_lines(app, why))
    check(main_window(app, "<New unnamed>") is not None, "the project stays open, unnamed")
    entries = menu_entries(menus, "File", "Exit")
    check("Exit" in entries and not any("lost" in entry for entry in entries),
          "the File menu holds no recent entry for it (%s)" % entries)

    # One more feature ticked; Close asks; Cancel keeps the project.
    tree, _ = feature_row(project, "Height")
    tick_save(tree, "Height")
    check(wait_for(lambda: row(tree, "Height")[3], 10), "Height ticked to save")
    choose(menus, "File", "Close")
    answer(app, "Cancel")
    check(main_window(app, "<New unnamed>") is not None, "Cancel keeps the project open")
    # Close again and Save: the file dialog names the project.
    choose(menus, "File", "Close")
    answer(app, "Save")
    answer_save_dialog(app, "Save File", saved)
    check(wait_for(lambda: one(app, role="push button", name="Open existing project...", depth=4), 30),
          "the project closes and the start dialog comes back")
    kept = saved_features()
    check(kept.get("Width") == {"type": "int", "value": int(WIDTH)} and kept.get("DeviceUserID", {}).get(
        "value") == "Line-3 camera" and "Height" in kept, "the file keeps the values (%s)" % kept)
    recent = [item.name for item in recent_projects(app)]
    check(recent == [saved], "saved through Close, the start dialog lists the project (%s)" % recent)

    # Opened again from the start dialog, and closed: the recent projects
    # name it, never the file that could not be written.
    press(one(app, role="push button", name="Open existing project...", depth=4))
    answer_save_dialog(app, "Open File", saved)
    check(wait_for(lambda: main_window(app, os.path.basename(saved)), 30), "the saved project opens")
    frame = main_window(app, os.path.basename(saved))
    choose(one(frame, role="menu bar", depth=2), "File", "Close")
    exit_button = wait_for(lambda: one(app, role="push button", name="Exit", depth=4), 30)
    recent = [item.name for item in recent_projects(app)]
    check(recent == [saved], "the start dialog lists the saved project alone (%s)" % recent)
    if exit_button is not None:
        press(exit_button)
    end(process)


def saved_features():
    try:
        with open(saved) as f:
            cameras = json.load(f)["Parameters"]["Cameras"]
    except (OSError, ValueError, KeyError):
        return {}
    features = {}
    for element in cameras.get("0", []):
        features.update(element)
    return features


def second_run():
    # A new run of the program: the camera gets the saved values from the
    # project file.
    process, app = start_in_home(zandrel, "edits", SETTINGS, ENVIRONMENT)
    if app is None:
        process.kill()
        return
    item = wait_for(lambda: next((i for i in recent_projects(app) if i.name == saved), None), 60)
    if check(item is not None, "the start dialog lists the saved project"):
        box = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(box.x + 20), str(box.y + box.height // 2), "click", "--repeat",
                        "2", "1"], check=False)
    frame = wait_for(lambda: main_window(app, os.path.basename(saved)), 30)
    if not check(frame is not None, "a double click opens the saved project"):
        process.kill()
        return
    detect_cameras(app, frame)
    project = one(frame, role="frame", name="Project", depth=2)
    open_tab(project, "Cameras")
    for feature, value in (("Width", WIDTH), ("DeviceUserID", "Line-3 camera")):
        tree, _ = feature_row(project, feature)
        check(wait_for(lambda: row(tree, feature) == [feature, value, "", True], 10),
              "%s is %s again, ticked to save (%s)" % (feature, value, row(tree, feature)))
    # Unticking a box alone changes what the file keeps: Exit asks.
    tree, height = feature_row(project, "Height")
    check(height is not None and height[3], "Height still ticked")
    tick_save(tree, "Height")
    check(wait_for(lambda: not row(tree, "Height")[3], 10), "Height unticked")
    choose(one(frame, role="menu bar", depth=2), "File", "Exit")
    asked = wait_for(lambda: process.poll() is not None or question(app), 30)
    if check(asked is not None and asked is not True, "Exit asks after a box was unticked"):
        answer(app, "Discard")
    end(process)


{"first": first_run, "second": second_run}[run]()
print("%d step(s) failed" % len(failures) if failures else "every step held", flush=True)
sys.exit(1 if failures else 0)
