#!/bin/sh
# The first journey with the real desktop program on a virtual display: the
# program runs with accessibility on, and zandrel_journey.py starts it and
# drives it as a user would. Passes when every step held, the program ended
# with 0 and its log (the files in VORN_ZANDREL_LOGS) holds no error line: a
# normal run logs none.
#   zandrel_journey.sh ZANDREL DRIVER FOLDER SCREENSHOT CAMERAS [BOARD]
# Runs under tests/isolate.sh: HOME is the test's own, so the settings below
# are the run's only ones. BOARD "demo" (the default) is the simulated demo
# board with its two demo cameras; "cxp" the simulated CoaXPress frame grabber
# with the demo CoaXPress camera (its description beside the program), in its
# normal set-up (the monitor on); "shared" the demo board shared with the
# service, whose one camera is that CoaXPress camera on link 0, with the
# service (VNService beside the program) running for the whole journey;
# "simulator" the camera-simulator board with its own camera; "qrt" the QRT
# board with its virtual camera.
set -u
zandrel=$1 driver=$2 folder=$3 shot=$4 cameras=$5 board=${6:-demo}
# The files of an earlier run must not pass this run's checks.
rm -rf "$folder" "$shot"
mkdir -p "$folder"
conf="$HOME/.config/VORN Instruments/internal"
mkdir -p "$conf"
camera_xml="_conf.CameraXMLPath=$(dirname "$zandrel")/GrabberDemoCxpCamera.xml"
# The demo cameras send ten frames a second each: enough for live windows and
# rising counters, and the program under the sanitizers keeps time to answer.
{
    echo "_conf.VNHWLib.Demo_Device.StreamThreadFramePeriod=100000"
    case $board in
    demo) echo "_debug.VNFGLib.ServiceLessRun=1" ;;
    cxp)
        echo "_debug.VNFGLib.ServiceLessRun=1"
        echo "_conf.DemoDevicePID=1024"
        echo "$camera_xml"
        ;;
    shared)
        echo "_conf.DemoDevicePID=513"
        echo "$camera_xml"
        ;;
    simulator)
        echo "_debug.VNFGLib.ServiceLessRun=1"
        echo "_conf.DemoDevicePID=256"
        ;;
    qrt)
        echo "_debug.VNFGLib.ServiceLessRun=1"
        echo "_conf.DemoDevicePID=576"
        ;;
    *)
        echo "zandrel_journey.sh: unknown board '$board'" >&2
        exit 2
        ;;
    esac
} >>"$conf/VNFGLib.conf" || exit 2
logs=${VORN_ZANDREL_LOGS:?}

# The service, started as its operator would and serving before the program
# starts (its log says so); ended with SIGTERM once the program has.
service=
if [ "$board" = shared ]; then
    "$(dirname "$zandrel")/VNService" >"$folder/service.out" 2>&1 &
    service=$!
    trap 'kill "$service" 2>/dev/null; wait "$service" 2>/dev/null' EXIT
    tries=0
    until grep -qs "SERVICE INITIALIZED" "$logs"VORN_Service*.log; do
        tries=$((tries + 1))
        if [ $tries -gt 600 ] || ! kill -0 "$service" 2>/dev/null; then
            echo "FAIL the service did not come up:"
            cat "$folder/service.out"
            exit 1
        fi
        sleep 0.1
    done
    echo "ok   the service serves the shared demo board"
fi
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
dbus-run-session -- sh "$(dirname "$0")/../support/virtual-display.sh" 1600x1200x24 \
    /usr/bin/python3 "$driver" "$zandrel" "$folder" "$shot" "$cameras" "$board"
status=$?

# The program's log files: one at least, and no error line (the priority
# stands in brackets after the time: "... [E]:thr..."; critical and fatal
# records are errors too). Each distinct message is shown once, with its
# count, the thread and time left out.
set -- "$logs"VORN_Zandrel*.log
if [ ! -s "$1" ]; then
    echo "FAIL the program left no log file in $logs"
    exit 1
fi
errors=$(grep -h ' \[[ECF]\]:' "$@")
# A board without a camera: the detection's own report that it found none is
# the one error line the journey asks for.
if [ "$board" = qrt ]; then
    errors=$(printf '%s\n' "$errors" | grep -v '\] No cameras detected$')
fi
if [ -n "$errors" ]; then
    echo "FAIL the program's log holds $(printf '%s\n' "$errors" | wc -l) error line(s) of $(cat "$@" | wc -l):"
    printf '%s\n' "$errors" | sed 's/^[^]]*\]:thr[0-9a-fA-F]*://' | sort | uniq -c | sort -rn | head -n 30
    exit 1
fi
echo "ok   the program's log holds no error line ($(cat "$@" | wc -l) lines)"
exit $status
