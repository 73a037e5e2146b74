#!/bin/sh
# The real desktop program on a 1024x768 virtual display with accessibility
# on: zandrel_edits.py types edits into a camera page as a user does, saves
# the project (once into a folder nobody may write to), and reopens it in a
# second run of the program. The PNG screenshots of the start dialog and of
# the failed save, the project file and the log files stay in FOLDER.
# Passes when every step held and each run of the program ended with 0.
#   zandrel_edits.sh ZANDREL SCRIPT FOLDER
# Runs under tests/isolate.sh: both runs share the test's HOME, so the
# second finds the first's recent projects. Each run has a session bus and
# display of its own: the program joins the accessibility bus only when it
# sees that bus start.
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
