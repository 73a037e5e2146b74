#!/bin/sh
# Runs one test process with its own HOME, log folder, IPC folder, IPC
# endpoint prefix and, where the runner can make one (root, mount namespaces
# allowed), its own /dev/shm (tests/private-shm.sh): a board's shared-memory
# objects are named after its location, so that a service one test starts
# would otherwise feed the processes of the tests beside it. Elsewhere the
# test shares the machine's /dev/shm. Unless TMPDIR names a place, HOME and
# the log folder go to a memory file system when one with room is mounted:
# every saved setting is synced to its file, which on a busy disk costs more
# than the test.
#
# The IPC folder (VORN_ZANDREL_IPC, replacing any the caller set: a test must
# not reach the machine's service or tray) holds sockets, whose paths the
# system limits to 107 bytes: it lies in /tmp under a short name, whatever
# TMPDIR is. Like /tmp, every user may write to it (sticky): tests play other
# users' processes there.
here=$(cd "$(dirname "$0")" && pwd)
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
private_shm=
if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
    private_shm=1
fi
# Each run of the program gets a /dev/shm of its own.
run() {
    if [ -n "$private_shm" ]; then
        set -- unshare --mount --propagation private -- sh "$here/private-shm.sh" "$dir" "$@"
    fi
    { "$@" 2>&1; echo $? >"$dir/status"; } | tee "$dir/output"
    return "$(cat "$dir/status")"
}
# The leak checker of the compiler's sanitizer runtime can crash while it
# stops the process at its exit ("Tracer caught signal 11"): it reads a stale
# dynamic-TLS entry of a thread that ran embedded Python and never ends (the
# script runner). That crash is the checker's, not the test's: a run whose
# tests all passed and whose leak check crashed so runs once more, and the
# second run's result counts.
leak_checker_crashed() {
    grep -q 'Tracer caught signal' "$dir/output" &&
        grep -q 'LeakSanitizer has encountered a fatal error' "$dir/output" &&
        ! grep -q '^\[  FAILED  \]' "$dir/output"
}
run "$@"
rc=$?
if [ $rc -ne 0 ] && leak_checker_crashed; then
    echo "isolate.sh: the leak checker crashed at the exit of a passing run; running once more" >&2
    run "$@"
    rc=$?
fi
if [ -z "$VN_TEST_KEEP" ]; then rm -rf "$dir" "$ipc"; fi
exit $rc
