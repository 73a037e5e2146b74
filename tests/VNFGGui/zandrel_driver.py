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
started = time.monotonic()


def check(condition, what):
    # Each outcome carries the seconds since the driver started: a slow step
    # shows where a run's time went.
    print("%6.1fs %s%s" % (time.monotonic() - started, "ok   " if condition else "FAIL ", what), flush=True)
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
        if level == depth:  # each child asked for is a call to the program
            return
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
    # The dialog's file name field has the focus: the name is typed there,
    # read back, and confirmed with Return, as a user does. A name that did
    # not arrive whole (keys typed before the field took them) is typed again.
    dialog = wait_for(lambda: one(app, role="dialog", name=title, depth=1), 20)
    if not check(dialog is not None, "the dialog '%s' opens" % title):
        return
    # Found near the dialog's top: a walk of the whole dialog visits every
    # entry of its file list.
    field = wait_for(lambda: next(filter(None, (one(dialog, role="text", name="File name:", depth=depth)
                                                for depth in (1, 2, 3))), None), 20)
    typed = False
    for _ in range(3):
        try:
            window = subprocess.run(["xdotool", "search", "--sync", "--name", "^%s$" % title], check=False,
                                    timeout=30, capture_output=True, text=True).stdout.split()
            if not window:
                continue
            # Without a window manager the keys go where the pointer is: the
            # dialog is given the focus first.
            subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], check=False, timeout=30)
            subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace", "type", "--delay", "10", path], check=False,
                           timeout=30)
        except subprocess.TimeoutExpired:
            continue
        typed = field is None or wait_for(lambda: text_of(field) == path, 10)
        if typed:
            break
    closed = False
    if check(typed, "the dialog '%s' takes the file name" % title):
        # Return first closes the field's completion list where one is on
        # show (it can come late on a busy machine): a user presses Return
        # again.
        for _ in range(3):
            subprocess.run(["xdotool", "key", "Return"], check=False, timeout=10)
            closed = wait_for(lambda: one(app, role="dialog", name=title, depth=1) is None, 10)
            if closed or field is None or text_of(field) != path:
                break
    if not check(closed or wait_for(lambda: one(app, role="dialog", name=title, depth=1) is None, 10),
                 "the dialog '%s' closes" % title):
        print("       the program's windows: %s" % windows(app), flush=True)


def windows(app):
    # The program's top-level windows (role, name): what is on show when a
    # step failed.
    try:
        return [(child.getRoleName(), child.name) for child in app]
    except Exception as error:  # the program went away
        return str(error)


def image_size(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True)
    return tuple(int(v) for v in out.stdout.split()) if out.returncode == 0 else None


def open_menu(menus, title, name, timeout=30):
    # Opens the menu with the mouse, as a user does (an entry's accessible
    # action would wait for the dialog it opens), and returns its entry
    # `name` once it shows. A click that opened nothing (the program still
    # busy with the dialog before, a menu left open) is followed by Escape and
    # another one.
    top = wait_for(lambda: one(menus, role="menu item", name=title, depth=1), timeout)
    entry = None
    end = time.monotonic() + timeout
    while top is not None and entry is None and time.monotonic() < end:
        click(top, 0.5)
        entry = wait_for(lambda: showing(top, role="menu item", name=name), 5)
        if entry is None:
            subprocess.run(["xdotool", "key", "Escape"], check=False, timeout=10)
    return entry


def choose(menus, title, name, timeout=30):
    # Clicks the menu's entry.
    entry = open_menu(menus, title, name, timeout)
    if check(entry is not None, "the menu %s offers %s" % (title, name)):
        click(entry, 0.5)


def status_label_nodes(window):
    # The labels of a picture window's status bar, straight down its tree (a
    # text that changes with the frames sits in a field of its own, one level
    # further down): a search of the whole window is slow while frames keep
    # its thread busy. Their names can be read again and again afterwards.
    # The fields sit in a wrapping panel of the bar, two levels below it.
    labels = []

    def gather(node, depth):
        for item in node:
            if item.getRoleName() == "label":
                labels.append(item)
            elif depth > 0:
                gather(item, depth - 1)

    for part in window:
        for bar in part:
            if bar.getRoleName() == "status bar":
                gather(bar, 3)
    return labels


def status_labels(window):
    return [label.name for label in status_label_nodes(window)]


def start_program(path, *arguments):
    # The program under test, started by the driver so that the driver also
    # sees how it ends. It must be up before the driver first asks the
    # accessibility bus: a program that starts while that bus already runs
    # does not always register on it (Qt 5 takes another, racy way then), one
    # that sees the bus start does. Its first window tells it is up.
    process = subprocess.Popen([path] + list(arguments))
    try:
        subprocess.run(["xdotool", "search", "--sync", "--name", "^Zandrel"], stdout=subprocess.DEVNULL,
                       check=False, timeout=60)
    except subprocess.TimeoutExpired:
        pass
    return process


def exit_code(process, timeout=60):
    # The program's exit code once it has ended; one that does not end in
    # time is killed and counts as a failure.
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        check(False, "the program ends within %d s" % timeout)
        process.kill()
        return process.wait()


def window_id(title):
    out = subprocess.run(["xdotool", "search", "--name", title], capture_output=True, text=True).stdout.split()
    return out[-1] if out else None


def window_size(title):
    window = window_id(title)
    if window is None:
        return None
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return (int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0)))


def open_tab(project, name):
    tab = wait_for(lambda: one(project, role="page tab", name=name))
    if check(tab is not None, "the project's tab '%s'" % name):
        click(tab, 0.5)


def showing_search_line(project):
    # The search line of the parameter form on show: the text field beside
    # the form's Refresh button. A walk of the project window's tree is a call
    # to the program per node: the line found stays in `places` while it is
    # on show.
    known = places.get("search line")
    try:
        if known is not None and known.getState().contains(pyatspi.STATE_SHOWING):
            return known
    except Exception:  # its page went away
        pass
    for field in nodes(project, role="text", depth=20):
        if field.getState().contains(pyatspi.STATE_SHOWING) and [
                c.name for c in field.parent if c.getRoleName() == "push button"] == ["Refresh"]:
            places["search line"] = field
            return field
    return None


def rows(tree):
    # The tree's shown rows: feature name, value and the "Save" mark.
    columns = tree.queryTable().nColumns
    cells = [cell for cell in tree if cell.getRoleName() == "table cell"]
    return [[cell.name for cell in cells[i:i + columns]] + [cells[i + columns - 1].getState().contains(
        pyatspi.STATE_CHECKED)] for i in range(0, len(cells) - columns + 1, columns)]


def row(tree, name):
    found = [r for r in rows(tree) if r[0] == name]
    return found[0] if found else None


def filter_page(project, text):
    search = wait_for(lambda: showing_search_line(project), 20)
    if not check(search is not None, "the page's search line"):
        return None
    click(search, 0.5)
    # The text typed replaces a filter typed before.
    subprocess.run(["xdotool", "key", "ctrl+a", "type", "--delay", "10", text], check=False)
    check(wait_for(lambda: text_of(search) == text, 10), "the search line takes '%s'" % text)
    return one(search.parent, role="tree", depth=6)


def start_in_home(zandrel, name, settings, environment=None):
    # A HOME and working folder of the run's own, its library settings
    # written before the program reads them.
    home = os.path.join(os.environ["HOME"], name)
    conf = os.path.join(home, ".config", "VORN Instruments", "internal")
    os.makedirs(conf, exist_ok=True)
    with open(os.path.join(conf, "VNFGLib.conf"), "w") as f:
        f.write("".join("%s=%s\n" % item for item in settings))
    process = subprocess.Popen([zandrel], cwd=home, env=dict(os.environ, HOME=home, **(environment or {})))
    # The program joins the accessibility bus when it sees the bus start:
    # the first question to the bus, which starts it, waits for the
    # program's first window (the program's session has no other client).
    try:
        subprocess.run(["xdotool", "search", "--sync", "--pid", str(process.pid)], stdout=subprocess.DEVNULL,
                       timeout=120, check=False)
    except subprocess.TimeoutExpired:
        check(False, "the program opens a window (%s)" % name)

    def apps():
        # An application that fails to answer (one that is ending) is
        # passed over.
        found = []
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            try:
                app = desktop.getChildAtIndex(index)
                found.append((app, app.name, app.get_process_id()))
            except Exception:
                pass
        return found

    def app_of_process():
        for app, app_name, pid in apps():
            if app_name == "Zandrel" and pid == process.pid:
                return app
        return None

    places.clear()
    app = wait_for(app_of_process, 60)
    check(app is not None, "the program shows itself (%s; running: %s; applications: %s)" % (
        name, process.poll() is None, [entry[1:] for entry in apps()]))
    return process, app

def new_project(app, placed=None):
    start = wait_for(lambda: one(app, role="push button", name="Create new project"), 60)
    if not check(start is not None, "the start dialog offers 'Create new project'"):
        return None
    press(start)

    def main_window():
        window = one(app, role="frame", prefix="Zandrel", depth=1)
        return window if window is not None and "Project: <New unnamed>" in window.name else None

    frame = wait_for(main_window)
    check(frame is not None, "a new unnamed project")
    messages(app)
    if placed is not None and frame is not None:
        placed(frame)
    # The main window in the top left corner, out of the project window's way.
    subprocess.run(["xdotool", "search", "--name", "^Zandrel .*Project: ", "windowmove", "0", "0"], check=False)
    return frame


def question(app):
    """The program's message box, when one is showing."""
    return one(app, role="alert", depth=1)


def answer(app, button):
    """Waits for the message box, presses `button` in it and waits until it closes."""
    box = wait_for(lambda: question(app), 20)
    found = one(box, role="push button", name=button) if box is not None else None
    if check(found is not None, "the message box offers %s (%s)" % (button, box.name if box else None)):
        click(found, 0.5)
    check(wait_for(lambda: question(app) is None, 20), "the message box closes")
