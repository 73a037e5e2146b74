#!/bin/sh
# Runs a command on a virtual X display of its own and ends the display with it:
#
#   virtual-display.sh 1600x1200x24 program args...
#
# The server picks a free display number itself (-displayfd) and reports it once
# it accepts clients, so runs started at the same moment never share a display,
# as they can with `xvfb-run -a`. Only this user's processes may connect.
screen=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/vdisplay.XXXXXX") || exit 1
# The server takes every cookie of its authority file, whatever display it
# names; the client looks one up by the display number, added once known.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
XAUTHORITY="$dir/auth" xauth -q add :0 . "$cookie" 2>/dev/null
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$dir/auth" 3>"$dir/number" >"$dir/server.log" 2>&1 &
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
XAUTHORITY="$dir/auth" DISPLAY=$display "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $status
