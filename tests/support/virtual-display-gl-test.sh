#!/bin/sh
# The GL-driver check of virtual-display.sh: a command that maps no GL driver
# ends with its own status; one that maps Mesa's GLX vendor library (as Qt's
# GLX integration loads it) fails the run, which names the process and the
# library, even when the command itself ends with 0.
#   virtual-display-gl-test.sh
set -u
helper=$(dirname "$0")/virtual-display.sh
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for code in 0 3; do
    sh "$helper" 320x200x24 sh -c "exit $code"
    status=$?
    [ "$status" -eq "$code" ] || fail "a command without GL that ended with $code gave $status"
done

# Maps the library and ends once the helper has recorded it (the helper keeps
# its findings beside the display's authority file).
loader='
import ctypes, os, sys, time
ctypes.CDLL("libGLX_mesa.so.0")
report = os.path.join(os.path.dirname(os.environ["XAUTHORITY"]), "gl")
deadline = time.monotonic() + 60
while not (os.path.exists(report) and os.path.getsize(report) > 0):
    if time.monotonic() > deadline:
        sys.exit("the helper did not record the library")
    time.sleep(0.01)
'
output=$(sh "$helper" 320x200x24 python3 -c "$loader" 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "a command that mapped a GL driver passed"
printf '%s\n' "$output" | grep -q "^[0-9]* (python3) maps /.*/libGLX_mesa\.so" ||
    fail "the run did not name the process and the library: $output"

[ "$failures" -eq 0 ] && echo "virtual-display GL check: passed"
exit "$failures"
