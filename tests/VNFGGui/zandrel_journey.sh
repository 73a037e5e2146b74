#!/bin/sh
# The first journey with the real desktop program on a virtual display: the
# program runs with accessibility on, and zandrel_journey.py starts it and
# drives it as a user would. Passes when every step held and the program
# ended with 0.
#   zandrel_journey.sh ZANDREL DRIVER FOLDER SCREENSHOT CAMERAS
# Runs under tests/isolate.sh: HOME is the test's own, so the settings below
# are the run's only ones. The program runs on the simulated demo board and
# its two demo cameras.
set -u
zandrel=$1 driver=$2 folder=$3 shot=$4 cameras=$5
# The files of an earlier run must not pass this run's checks.
rm -rf "$folder" "$shot"
mkdir -p "$folder"
conf="$HOME/.config/VORN Instruments/internal"
mkdir -p "$conf"
# The demo cameras send ten frames a second each: enough for live windows and
# rising counters, and the program under the sanitizers keeps time to answer.
{
    echo "_debug.VNFGLib.ServiceLessRun=1"
    echo "_conf.VNHWLib.Demo_Device.StreamThreadFramePeriod=100000"
} >>"$conf/VNFGLib.conf"
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec dbus-run-session -- sh "$(dirname "$0")/../support/virtual-display.sh" 1600x1200x24 \
    /usr/bin/python3 "$driver" "$zandrel" "$folder" "$shot" "$cameras"
