#!/bin/sh
# The first journey with the real desktop program on a virtual display: the
# program runs with accessibility on, and zandrel_journey.py drives it as a
# user would. Passes when every step held and the program ended with 0.
#   zandrel_journey.sh ZANDREL DRIVER FOLDER SCREENSHOT CAMERAS [DEMO_PID]
# Runs under tests/isolate.sh: HOME is the test's own, so the settings below
# are the run's only ones.
set -u
zandrel=$1 driver=$2 folder=$3 shot=$4 cameras=$5 pid=${6:-}
mkdir -p "$folder"
rm -f "$shot"
conf="$HOME/.config/VORN Instruments/internal"
mkdir -p "$conf"
echo "_debug.VNFGLib.ServiceLessRun=1" >>"$conf/VNFGLib.conf"
if [ -n "$pid" ]; then
    # The simulated CoaXPress frame grabber's cameras take the description beside the program.
    {
        echo "_conf.DemoDevicePID=$pid"
        echo "_conf.CameraXMLPath=$(dirname "$zandrel")/GrabberDemoCxpCamera.xml"
    } >>"$conf/VNFGLib.conf"
fi
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec dbus-run-session -- xvfb-run -a -s '-screen 0 1600x1200x24' sh -c '
  "$0" &
  program=$!
  sleep 5; /usr/bin/python3 "$1" "$2" "$3" "$4"
  driven=$?
  if [ $driven -ne 0 ]; then kill $program; fi
  # A program that does not end after Exit is ended after a while.
  ( sleep 30; kill $program 2>/dev/null ) &
  watchdog=$!
  wait $program
  code=$?
  kill $watchdog 2>/dev/null
  echo "driver: $driven, program exit code: $code"
  [ $driven -eq 0 ] && [ $code -eq 0 ]' "$zandrel" "$driver" "$folder" "$shot" "$cameras"
