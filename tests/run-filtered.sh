#!/bin/sh
# Runs one test program with a filter through tests/isolate.sh (arguments as
# for isolate.sh: the program, then its options) and fails when a pattern of
# the filter names no test of the program, or when the program ran no test:
# GoogleTest passes a filter that matches nothing ("0 tests"), which would hide
# a renamed suite. Ends with the program's status, or 1 for such a filter;
# its last line says how many tests ran.
here=$(cd "$(dirname "$0")" && pwd)
program=$1

filter=
for argument in "$@"; do
    case $argument in --gtest_filter=*) filter=${argument#--gtest_filter=} ;; esac
done

# Every positive pattern (those before a '-') must name at least one test.
if [ -n "$filter" ]; then
    names=$("$here/isolate.sh" "$program" --gtest_list_tests | awk '
        /^[^ ]/ { suite = $1; next }
        /^  [^ ]/ { print suite $1 }')
    if [ -z "$names" ]; then
        echo "run-filtered.sh: $program lists no test" >&2
        exit 1
    fi
    unmatched=
    set -f  # patterns and names are no file names
    old_ifs=$IFS
    IFS=:
    for pattern in ${filter%%-*}; do
        IFS=$old_ifs
        found=
        for name in $names; do
            # shellcheck disable=SC2254 # a GoogleTest pattern is a glob
            case $name in $pattern) found=1; break ;; esac
        done
        [ -n "$found" ] || unmatched="$unmatched $pattern"
        IFS=:
    done
    IFS=$old_ifs
    set +f
    if [ -n "$unmatched" ]; then
        echo "run-filtered.sh: no test of $program matches:$unmatched" >&2
        exit 1
    fi
fi

output=$(mktemp "${TMPDIR:-/tmp}/run-filtered.XXXXXX") || exit 1
status=$(mktemp "${TMPDIR:-/tmp}/run-filtered.XXXXXX") || { rm -f "$output"; exit 1; }
{ "$here/isolate.sh" "$@"; echo $? >"$status"; } | tee "$output"
rc=$(cat "$status")
# The program's own summary is its last "[==========] N tests ... ran." line
# (a test that needs a process of its own runs in a child whose summary
# comes before it).
ran=$(sed -n 's/^\[==========\] \([0-9][0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$output" | tail -n 1)
rm -f "$output" "$status"
[ -n "$ran" ] || ran=0
if [ "$ran" -eq 0 ] && [ "$rc" -eq 0 ]; then
    echo "run-filtered.sh: no test ran: $*" >&2
    rc=1
fi
echo "run-filtered.sh: ${ran} tests ran, status ${rc}"
exit "$rc"
