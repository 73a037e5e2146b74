#!/usr/bin/env bash
# `cmake --install BUILD --prefix P` puts everything under P, whatever prefix
# the build was configured with, and the files that name a place name P: the
# service unit starts P's VNService, and the profile script in P's etc/
# points GenTL consumers at P's producer folder. Two installs to two prefixes,
# each into a staging root of its own (DESTDIR), so that a file written
# outside the prefix shows in the root.
#
#   install_prefix_test.sh BUILD_DIR LIBDIR
set -euo pipefail
build=$1
libdir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/vn_prefix.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

check_prefix() {
    local prefix=$1
    local root="$work/root${prefix//\//_}"
    DESTDIR="$root" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; fail "cmake --install --prefix $prefix"; }
    if grep -q "CMake Warning\|CMake Error" "$work/install.log"; then
        cat "$work/install.log"
        fail "cmake --install --prefix $prefix warned"
    fi

    local outside
    outside=$(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) ! -path ".$prefix/*")
    [ -z "$outside" ] || fail "installed outside $prefix: $outside"

    local staged="$root$prefix"
    [ -x "$staged/bin/VNService" ] || fail "no VNService under $prefix"
    local unit="$staged/lib/systemd/system/VNService.service"
    grep -qx "ExecStart=$prefix/bin/VNService" "$unit" || fail "the unit under $prefix starts $(grep '^ExecStart=' "$unit")"
    local profile="$staged/etc/profile.d/vnfglib-gentl.sh"
    [ -f "$profile" ] || fail "no profile script under $prefix/etc/profile.d"
    grep -q "GENICAM_GENTL64_PATH=\"$prefix/$libdir/genicam" "$profile" ||
        fail "the profile script under $prefix names another folder: $(grep 'export' "$profile")"
    [ -f "$staged/$libdir/genicam/libVNFGLibGenTL.cti" ] || fail "no producer in $prefix/$libdir/genicam"
    # The profile script works: a shell that reads it finds the producer.
    local path
    path=$(env -i sh -c ". '$profile'; echo \"\$GENICAM_GENTL64_PATH\"")
    [ "$path" = "$prefix/$libdir/genicam" ] || fail "the profile script sets GENICAM_GENTL64_PATH=$path"
}

check_prefix /opt/vn-sdk-a
check_prefix /home/vn-user/sdk-b
echo "installs to two prefixes: each wholly under its prefix, naming it"
