#!/bin/sh
# Runs one test process with its own HOME, log folder and IPC endpoint prefix.
# Unless TMPDIR names a place, they go to a memory file system when one with
# room is mounted: every saved setting is synced to its file, which on a busy
# disk costs more than the test.
base=${TMPDIR:-}
if [ -z "$base" ]; then
    base=/tmp
    if [ -d /dev/shm ] && [ -w /dev/shm ] &&
        [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')" -ge 1048576 ] 2>/dev/null; then
        base=/dev/shm
    fi
fi
dir=$(mktemp -d "$base/vntest.XXXXXX") || exit 1
mkdir -p "$dir/home" "$dir/logs"
HOME="$dir/home"
VORN_ZANDREL_LOGS="$dir/logs/"
VN_TEST_UNIQUE=$(basename "$dir")
export HOME VORN_ZANDREL_LOGS VN_TEST_UNIQUE
"$@"
rc=$?
if [ -z "$VN_TEST_KEEP" ]; then rm -rf "$dir"; fi
exit $rc
