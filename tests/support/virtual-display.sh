#!/bin/sh
# Runs a command on a virtual X display of its own and ends the display with it:
#
#   virtual-display.sh 1600x1200x24 program args...
#
# The server picks a free display number itself (-displayfd) and reports it once
# it accepts clients, so runs started at the same moment never share a display,
# as they can with `xvfb-run -a`. Only this user's processes may connect.
#
# The programs draw with Qt's raster engine and need no OpenGL: neither the
# server (no GLX extension) nor Qt's xcb platform (no GL integration) loads the
# host's GL driver, whose own one-time set-up differs from one processor to the
# next (the leak checker reported a block that Mesa's processor detection kept on
# some). While the command runs, every process on the display is watched: the
# run fails, naming the process and the library, when one maps a GL driver.
screen=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/vdisplay.XXXXXX") || exit 1
# The server takes every cookie of its authority file, whatever display it
# names; the client looks one up by the display number, added once known.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
XAUTHORITY="$dir/auth" xauth -q add :0 . "$cookie" 2>/dev/null
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -extension GLX -auth "$dir/auth" 3>"$dir/number" \
    >"$dir/server.log" 2>&1 &
server=$!
# The server writes its display number when it is ready.
while [ ! -s "$dir/number" ]; do
    if ! kill -0 "$server" 2>/dev/null; then
        echo "virtual-display: the X server did not start:" >&2
        cat "$dir/server.log" >&2
        rm -rf "$dir"
        exit 1
    fi
    sleep 0.02
done
display=:$(head -n 1 "$dir/number")
XAUTHORITY="$dir/auth" xauth -q add "$display" . "$cookie" 2>/dev/null

# The libraries of a GL driver: Mesa's DRI drivers, its GLX and EGL vendor
# libraries and its Gallium core.
gl_driver='/[^ ]*(_dri\.so|/libGLX_mesa\.so|/libEGL_mesa\.so|/libgallium)[^ ]*'
# Prints the memory maps of the processes below process $1, with builtins only
# (a scan starts one program, the grep below).
descendant_maps() {
    for tasks in /proc/"$1"/task/*/children; do
        # The file holds no newline: read ends at its end with what it read.
        children=
        read -r children 2>/dev/null <"$tasks"
        for child in $children; do
            echo "/proc/$child/maps"
            descendant_maps "$child"
        done
    done
}
# Adds "PID (NAME) maps LIBRARY" to $dir/gl for each GL driver library that a
# process of this run maps: the server, the command and what it started.
record_gl_drivers() {
    # shellcheck disable=SC2046 # one word per file
    grep -osE "$gl_driver" /dev/null $(descendant_maps $$) |
        while IFS=: read -r maps library; do
            process=${maps%/maps}
            name=$(cat "$process/comm" 2>/dev/null)
            echo "${process#/proc/} (${name:-ended}) maps $library" >>"$dir/gl"
        done
}
# Looks at the processes twice a second until the command has ended: a GL
# driver stays mapped from a program's start to its exit, and the programs
# that could map one live for seconds. Each look starts processes and reads
# every memory map of the run (those of sanitized programs are long), so a
# quicker pace would take a good share of a small machine from the run itself.
watch_gl_drivers() {
    while [ ! -e "$dir/ended" ]; do
        record_gl_drivers
        sleep 0.5
    done
}
watch_gl_drivers &
watcher=$!

XAUTHORITY="$dir/auth" DISPLAY=$display QT_XCB_GL_INTEGRATION=none "$@"
status=$?
: >"$dir/ended"
wait "$watcher"
if [ -s "$dir/gl" ]; then
    echo "virtual-display: a process on the display mapped a GL driver:" >&2
    sort -u "$dir/gl" >&2
    [ "$status" -ne 0 ] || status=1
fi
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $status
