#!/bin/sh
# The real desktop program on a 1024x768 virtual display with accessibility
# on: zandrel_projects.py replaces a project with unsaved work through File >
# Open Project... (a new project, then a recent one), answering the question
# Cancel, Save and Discard, floats the project window and exits; a second run
# of the program shows the floating window with its next project. The PNG
# screenshots of the question and of the floating window and the project
# files stay in FOLDER. Passes when every step held and each run of the
# program ended with 0.
#   zandrel_projects.sh ZANDREL SCRIPT FOLDER
# Runs under tests/isolate.sh: both runs share the test's HOME, so the second
# finds the layout the first left. Each run has a session bus and display of
# its own: the program joins the accessibility bus only when it sees that bus
# start.
set -u
# The files of an earlier run must not pass this run's checks.
rm -rf "$3"
mkdir -p "$3"
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
status=0
for run in first second; do
    dbus-run-session -- sh "$(dirname "$0")/../support/virtual-display.sh" 1024x768x24 /usr/bin/python3 "$2" "$1" "$3" "$run" || status=1
done
exit $status
