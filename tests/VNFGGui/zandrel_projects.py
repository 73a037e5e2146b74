#!/usr/bin/python3
# Drives the real desktop program on a 1024x768 screen as a user replaces a
# project with unsaved work, and floats the project window:
#  - the start dialog's "Open existing project..." opens b.fgprj; File > Open
#    Project... and the start dialog's "Open existing project..." then open
#    a.fgprj in its place (nothing unsaved: no question);
#  - with the name edited and not saved, File > Open Project... and "Create
#    new project": the question; Cancel keeps the project and the edited name
#    (zandrel-projects-question.png); Save writes a.fgprj with it and a new
#    project opens; edited again, Discard opens a new project and writes
#    nothing;
#  - with the new project's name edited, File > Open Project... and a double
#    click on the recent b.fgprj: Cancel keeps it; Save asks for a file name,
#    writes c.fgprj with the name and opens b.fgprj; b's name edited, the
#    recent a.fgprj and Discard: a.fgprj opens, b.fgprj unchanged;
#  - the project window floated, and Exit;
#  - in a second run of the program (its start dialog in
#    zandrel-projects-start.png): a new project shows the floating project
#    window, View > Project ticked (zandrel-projects-dock.png), and Exit.
# Arguments: the program, the folder for the files it writes, and the run
# ("first" or "second", each in a session of its own, the second after the
# first in the same HOME).
import json
import os
import subprocess
import sys

import pyatspi
from gi.repository import Atspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zandrel_driver import (answer, answer_save_dialog, check, choose, click, failures,  # noqa: E402
                            new_project, nodes, one, press, question, start_in_home, text_of, wait_for)

zandrel, folder, run = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
Atspi.set_timeout(3000, 30000)
SETTINGS = [("_debug.VNFGLib.ServiceLessRun", 1)]
first, second, third = (os.path.join(folder, name) for name in ("a.fgprj", "b.fgprj", "c.fgprj"))


def write_project(path, name):
    with open(path, "w") as f:
        json.dump({"Schema version": 2, "Name": name, "Parameters": {"Grabber": [], "Cameras": {"CameraKeyType": 0}}},
                  f)


def name_in(path):
    try:
        with open(path) as f:
            return json.load(f).get("Name")
    except (OSError, ValueError):
        return None


def screen_shot(name, what):
    path = os.path.join(folder, name)
    if os.path.exists(path):
        os.remove(path)
    shot = subprocess.run(["import", "-window", "root", path], check=False, timeout=60)
    check(shot.returncode == 0 and os.path.exists(path), "a screenshot of %s: %s" % (what, path))


def main_window(app, project_name):
    window = one(app, role="frame", prefix="Zandrel", depth=1)
    return window if window is not None and window.name.endswith("Project: " + project_name) else None


def start_dialog(app):
    return one(app, role="dialog", name="Zandrel", depth=1)



def first_showing(root, role, max_depth):
    # The first node of the role on show, breadth first: the pages hidden
    # behind other tabs are not walked (each node asked for is a call to the
    # program).
    level = [root]
    for _ in range(max_depth):
        below = []
        for node in level:
            try:
                for child in node:
                    if child is None or not child.getState().contains(pyatspi.STATE_SHOWING):
                        continue
                    if child.getRoleName() == role:
                        return child
                    below.append(child)
            except Exception:
                pass
        level = below
    return None


class Window:
    # The main window showing a project, its Description page's name field
    # found once.
    def __init__(self, app, project_name):
        self.app = app
        self.frame = wait_for(lambda: main_window(app, project_name), 60)
        self.field = None
        if check(self.frame is not None, "the project '%s' is open" % project_name):
            # The Description page, the project's first, is on show.
            project = one(self.frame, role="frame", name="Project", depth=2)
            self.field = wait_for(lambda: first_showing(project, "text", 8), 20)
            check(self.field is not None, "the Description page's name field")

    def name(self):
        return text_of(self.field) if self.field is not None else None

    def type_name(self, text):
        # The name replaced, as a user selects it and types.
        if self.field is None:
            return
        click(self.field, 0.5)
        subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace", "type", "--delay", "10", text], check=False,
                       timeout=60)
        check(wait_for(lambda: self.name() == text, 10), "the name field takes '%s'" % text)

    def menus(self):
        return one(self.frame, role="menu bar", depth=2)


def open_project_dialog(window):
    # File > Open Project...: the start dialog over the open project.
    choose(window.menus(), "File", "Open Project...")
    return check(wait_for(lambda: start_dialog(window.app), 30) is not None, "Open Project... shows the start dialog")


def double_click_recent(app, path):
    dialog = start_dialog(app)
    lists = [child for child in dialog if child.getRoleName() == "list"] if dialog is not None else []
    item = next((i for i in lists[0] if i.name == path), None) if lists else None
    if check(item is not None, "the start dialog lists %s" % path):
        box = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(box.x + 20), str(box.y + box.height // 2), "click", "--repeat",
                        "2", "1"], check=False)


def create_new(app):
    press(one(start_dialog(app), role="push button", name="Create new project", depth=3))


def end(process):
    try:
        code = process.wait(60)
    except subprocess.TimeoutExpired:
        process.kill()
        code = process.wait()
    check(code == 0, "the program ends with 0 (%s)" % code)


def first_run():
    write_project(first, "first")
    write_project(second, "second")
    process, app = start_in_home(zandrel, "projects", SETTINGS)
    if app is None:
        process.kill()
        return
    opening = wait_for(lambda: one(app, role="push button", name="Open existing project...", depth=4), 60)
    if not check(opening is not None, "the start dialog"):
        process.kill()
        return
    press(opening)
    answer_save_dialog(app, "Open File", second)
    window = Window(app, "b.fgprj")
    subprocess.run(["xdotool", "search", "--name", "^Zandrel .*Project: ", "windowmove", "0", "0"], check=False)
    # The start dialog's third choice, with nothing unsaved: no question.
    if open_project_dialog(window):
        press(one(start_dialog(app), role="push button", name="Open existing project...", depth=3))
        answer_save_dialog(app, "Open File", first)
    window = Window(app, "a.fgprj")
    check(question(app) is None, "nothing unsaved, nothing asked")

    # Open Project..., Create new project: Cancel, Save, then Discard.
    window.type_name("first CHANGED-UNSAVED")
    if open_project_dialog(window):
        create_new(app)
        box = wait_for(lambda: question(app), 20)
        check(box is not None, "Create new project asks about the unsaved work")
        screen_shot("zandrel-projects-question.png", "the question")
        answer(app, "Cancel")
    check(main_window(app, "a.fgprj") is not None and start_dialog(app) is None, "Cancel keeps a.fgprj open")
    check(window.name() == "first CHANGED-UNSAVED", "the unsaved name is still there (%s)" % window.name())
    check(name_in(first) == "first", "nothing written (%s)" % name_in(first))
    if open_project_dialog(window):
        create_new(app)
        answer(app, "Save")
    window = Window(app, "<New unnamed>")
    check(name_in(first) == "first CHANGED-UNSAVED", "Save wrote a.fgprj first (%s)" % name_in(first))
    check(window.name() == "", "a new project (%s)" % window.name())
    window.type_name("new-UNSAVED")
    if open_project_dialog(window):
        create_new(app)
        answer(app, "Discard")
    window = Window(app, "<New unnamed>")
    check(window.name() == "", "Discard: another new project, the name gone (%s)" % window.name())

    # Open Project..., a recent project: Cancel, Save, then Discard.
    window.type_name("third")
    if open_project_dialog(window):
        double_click_recent(app, second)
        answer(app, "Cancel")
    check(main_window(app, "<New unnamed>") is not None and window.name() == "third",
          "Cancel keeps the new project and its name (%s)" % window.name())
    if open_project_dialog(window):
        double_click_recent(app, second)
        answer(app, "Save")
        answer_save_dialog(app, "Save File", third)
    window = Window(app, "b.fgprj")
    check(name_in(third) == "third", "Save wrote c.fgprj first (%s)" % name_in(third))
    check(window.name() == "second", "b.fgprj opens (%s)" % window.name())
    window.type_name("second CHANGED-UNSAVED")
    if open_project_dialog(window):
        double_click_recent(app, first)
        answer(app, "Discard")
    window = Window(app, "a.fgprj")
    check(name_in(second) == "second", "Discard wrote nothing (%s)" % name_in(second))
    check(window.name() == "first CHANGED-UNSAVED", "a.fgprj opens as saved (%s)" % window.name())

    # The project window floated, then Exit.
    dock = one(window.frame, role="frame", name="Project", depth=2)
    if check(dock is not None, "the project window's dock"):
        press(one(dock, role="push button", name="Float", depth=1))
    check(wait_for(lambda: one(app, role="frame", name="Project", depth=1)) is not None, "the project window floats")
    choose(window.menus(), "File", "Exit")
    end(process)


def second_run():
    process, app = start_in_home(zandrel, "projects", SETTINGS)
    if app is None:
        process.kill()
        return
    # The start dialog with its device as it reads (zandrel-projects-start.png).
    if wait_for(lambda: one(app, role="push button", name="Create new project", depth=4), 60):
        screen_shot("zandrel-projects-start.png", "the start dialog")
    frame = new_project(app)
    if frame is None:
        process.kill()
        return
    floating = wait_for(lambda: one(app, role="frame", name="Project", depth=1), 20)
    check(floating is not None and floating.getState().contains(pyatspi.STATE_SHOWING),
          "the new project shows the floating project window")
    # View > Project, a check entry of the View menu.
    view = one(one(frame, role="menu bar", depth=2), role="menu item", name="View", depth=1)
    entry = None
    for _ in range(3):
        if view is None or entry is not None:
            break
        click(view, 0.5)
        entry = wait_for(lambda: next((n for n in nodes(view, name="Project", depth=3) if n.getState().contains(
            pyatspi.STATE_SHOWING)), None), 5)
    check(entry is not None and entry.getState().contains(pyatspi.STATE_CHECKED), "View > Project is ticked")
    subprocess.run(["xdotool", "key", "Escape"], check=False, timeout=10)
    # Moved aside, as a user places it, so that the picture shows it apart.
    subprocess.run(["xdotool", "search", "--name", "^Project$", "windowmove", "560", "200"], check=False)
    screen_shot("zandrel-projects-dock.png", "the floating project window")
    choose(one(frame, role="menu bar", depth=2), "File", "Exit")
    end(process)


{"first": first_run, "second": second_run}[run]()
print("%d step(s) failed" % len(failures) if failures else "every step held", flush=True)
sys.exit(1 if failures else 0)
