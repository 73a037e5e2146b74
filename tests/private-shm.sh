#!/bin/sh
# Runs a program (the arguments after the first) with a /dev/shm of its own:
# a fresh memory file system that only it and its children see. A board's
# shared-memory objects and named semaphores are named after its PCI location,
# the same in every process, so without this a service that one test starts
# would feed the processes of another, running beside it.
#
# tests/isolate.sh starts this script as root in a mount namespace of its own
# (unshare --mount --propagation private), with the test's folder as the first
# argument: that folder (HOME, logs) may lie in the machine's /dev/shm, and
# stays reachable under its own path. The file system is mounted on a folder
# of the test's first, the test's folder bound into it, and then the whole is
# moved onto /dev/shm. Every user may write to it (sticky), like /dev/shm:
# tests play other users' processes. When a step fails, the program runs with
# the machine's /dev/shm, as it would without this script.
folder=$1
shift

private_shm() {
    fresh="$folder/shm"
    mkdir -p "$fresh" || return 1
    mount -t tmpfs -o mode=1777,nosuid,nodev vntest-shm "$fresh" || return 1
    case $folder in
    /dev/shm/*)
        inside="$fresh/${folder#/dev/shm/}"
        { mkdir -p "$inside" && mount --bind "$folder" "$inside"; } || return 1
        ;;
    esac
    mount --move "$fresh" /dev/shm
}

if ! private_shm; then
    echo "private-shm.sh: no /dev/shm of the test's own; it shares the machine's" >&2
fi
exec "$@"
