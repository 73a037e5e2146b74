#!/bin/sh
# Runs one test process with its own HOME, log folder and IPC endpoint prefix.
dir=$(mktemp -d "${TMPDIR:-/tmp}/vntest.XXXXXX") || exit 1
mkdir -p "$dir/home" "$dir/logs"
HOME="$dir/home"
VORN_ZANDREL_LOGS="$dir/logs/"
VN_TEST_UNIQUE=$(basename "$dir")
export HOME VORN_ZANDREL_LOGS VN_TEST_UNIQUE
"$@"
rc=$?
if [ -z "$VN_TEST_KEEP" ]; then rm -rf "$dir"; fi
exit $rc
