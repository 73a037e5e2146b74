#!/bin/sh
# Two test processes side by side, each under tests/isolate.sh (its path is
# the argument): the second sees none of the /dev/shm objects the first made
# (a board's objects are named after its location, the same in every
# process), and neither leaves any in the /dev/shm of this process, which
# runs under isolate.sh too. Each keeps its HOME and log folder under their
# own paths, and VN_TEST_KEEP keeps them after the process ends.
#
# Skipped (77) where isolate.sh cannot make a /dev/shm of a process's own
# (not root, or mount namespaces refused): there every test shares the
# machine's.
isolate=$1
if [ "$(id -u)" -ne 0 ] || ! unshare --mount --propagation private true 2>/dev/null; then
    echo "private_shm_test.sh: no /dev/shm of a process's own can be made here: skipped"
    exit 77
fi

fail() {
    echo "private_shm_test.sh: FAILED: $*"
    exit 1
}

object=vn_isolation_probe.$$
sync=$(mktemp -d /tmp/vnshmtest.XXXXXX) || fail "no folder for the hand-over"
trap 'rm -rf "$sync" "/dev/shm/$object" "/dev/shm/$object.second"' EXIT
mkfifo "$sync/made" "$sync/looked" || fail "no FIFOs for the hand-over"

# The first makes the object and keeps it until the second has looked.
# shellcheck disable=SC2016 # the test processes' shells expand their arguments
"$isolate" sh -c '
    : >"/dev/shm/$1"
    echo made >"$2/made"
    read -r answer <"$2/looked"
    [ -e "/dev/shm/$1" ] && echo "$answer" >"$2/first"
' sh "$object" "$sync" &
first=$!
# The second looks for it once it is there.
# shellcheck disable=SC2016
"$isolate" sh -c '
    read -r made <"$1/made"
    if [ -e "/dev/shm/$2" ]; then echo seen >"$1/looked"; else echo unseen >"$1/looked"; fi
    : >"/dev/shm/$2.second"
    echo probe >"$HOME/probe" && [ -d "$VORN_ZANDREL_LOGS" ] && echo "$made" >"$1/second"
' sh "$sync" "$object"
wait "$first"

[ "$(cat "$sync/second" 2>/dev/null)" = made ] || fail "the second process had no HOME or log folder of its own"
[ "$(cat "$sync/first" 2>/dev/null)" = unseen ] || fail "the second process saw the first one's /dev/shm object"
for left in "$object" "$object.second"; do
    [ ! -e "/dev/shm/$left" ] || fail "/dev/shm/$left of a test process is seen by another"
done

# shellcheck disable=SC2016
kept=$(VN_TEST_KEEP=1 "$isolate" sh -c 'echo kept >"$HOME/kept" && echo "${HOME%/home} $VORN_ZANDREL_IPC"') ||
    fail "a kept run failed"
folder=${kept% *}
[ "$(cat "$folder/home/kept" 2>/dev/null)" = kept ] || fail "VN_TEST_KEEP did not keep $folder/home"
rm -rf "$folder" "${kept#* }"
echo "private_shm_test.sh: passed"
