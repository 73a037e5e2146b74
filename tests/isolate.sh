#!/bin/sh
# Runs one test process with its own HOME, log folder, IPC folder and IPC
# endpoint prefix. Unless TMPDIR names a place, they go to a memory file system
# when one with room is mounted: every saved setting is synced to its file,
# which on a busy disk costs more than the test.
#
# The IPC folder (VORN_ZANDREL_IPC, replacing any the caller set: a test must
# not reach the machine's service or tray) holds sockets, whose paths the
# system limits to 107 bytes: it lies in /tmp under a short name, whatever
# TMPDIR is. Like /tmp, every user may write to it (sticky): tests play other
# users' processes there.
base=${TMPDIR:-}
if [ -z "$base" ]; then
    base=/tmp
    if [ -d /dev/shm ] && [ -w /dev/shm ] &&
        [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')" -ge 1048576 ] 2>/dev/null; then
        base=/dev/shm
    fi
fi
dir=$(mktemp -d "$base/vntest.XXXXXX") || exit 1
ipc=$(mktemp -d /tmp/vnipc.XXXXXX) && chmod 1777 "$ipc" || { rm -rf "$dir" "$ipc"; exit 1; }
mkdir -p "$dir/home" "$dir/logs"
HOME="$dir/home"
VORN_ZANDREL_LOGS="$dir/logs/"
VORN_ZANDREL_IPC=$ipc
VN_TEST_UNIQUE=$(basename "$dir")
export HOME VORN_ZANDREL_LOGS VORN_ZANDREL_IPC VN_TEST_UNIQUE
"$@"
rc=$?
if [ -z "$VN_TEST_KEEP" ]; then rm -rf "$dir" "$ipc"; fi
exit $rc
