#!/bin/sh
# The real desktop program on a virtual display with accessibility on:
# zandrel_pages.py starts it once on the simulated CoaXPress frame grabber
# and once on the camera-simulator board, drives it as a user would and keeps
# PNG screenshots of the grabber page, a camera page filtered by "gain", the
# firmware wizard's progress page and the video-source page in FOLDER.
# Passes when every step held and each run of the program ended with 0.
#   zandrel_pages.sh ZANDREL SCRIPT FOLDER
# Runs under tests/isolate.sh: each program run takes a HOME below the
# test's own, so the settings the script writes are the run's only ones.
# Each run has a session bus and display of its own: the program joins the
# accessibility bus only when it sees that bus start.
set -u
mkdir -p "$3"
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
status=0
for journey in grabber simulator; do
    dbus-run-session -- sh "$(dirname "$0")/../support/virtual-display.sh" 2000x1200x24 /usr/bin/python3 "$2" "$1" "$3" "$journey" ||
        status=1
done
exit $status
