#!/usr/bin/python3
# What the real-program journeys share to drive the running desktop program
# through its accessibility interface, its mouse and its keys, as a user
# would: finding widgets by role and name, pressing and clicking them, typing
# a file name into a save dialog, and recording each step's outcome.
import os
import subprocess
import time

import pyatspi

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


def choose(menus, title, name):
    # Opens the menu with the mouse and clicks its entry, as a user does (an
    # entry's accessible action would wait for the dialog it opens).
    top = one(menus, role="menu item", name=title, depth=1)
    click(top, 0.5)
    entry = wait_for(lambda: showing(top, role="menu item", name=name), 10)
    if check(entry is not None, "the menu %s offers %s" % (title, name)):
        click(entry, 0.5)


def status_labels(window):
    # The picture window's status bar, straight down its tree: a search of
    # the whole window is slow while frames keep its thread busy.
    labels = []
    for part in window:
        for bar in part:
            if bar.getRoleName() == "status bar":
                labels += [label.name for label in bar if label.getRoleName() == "label"]
    return labels
