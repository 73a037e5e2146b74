#!/usr/bin/env bash
# The suite as its users install it: `cmake --install` into a staging root,
# an application built against it with find_package and with pkg-config and
# run with nothing of the build tree in its environment, the GenTL producer
# loaded from its installed folder, the service unit verified, and the Debian
# package made, listed, unpacked and built against the same way.
#
#   sdk_install_test.sh BUILD_DIR SOURCE_DIR "COMPILE_FLAGS" GENTL_TESTS PREFIX LIBDIR
set -euo pipefail
build=$1
source=$2
flags=$3
gentl_tests=$4
prefix=$5
libdir=$6
# The profile script's folder: /etc for a system install under /usr, else
# the prefix's own etc/.
sysconfdir=$prefix/etc
if [ "$prefix" = /usr ]; then sysconfdir=/etc; fi
work=$(mktemp -d "${TMPDIR:-/tmp}/vn_sdk.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

# A clean environment: the program finds the libraries through its RUNPATH.
clean_run() {
    local home="$work/home"
    mkdir -p "$home/.config/VORN Instruments/internal"
    printf '_debug.VNFGLib.ServiceLessRun=1\n' > "$home/.config/VORN Instruments/internal/VNFGLib.conf"
    env -i HOME="$home" PATH=/usr/bin:/bin VORN_ZANDREL_LOGS="$home/" \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" "$@"
}

# Builds the application against the SDK under `prefix` both ways and runs it.
build_against() {
    local prefix=$1 libdir=$2 out=$3
    mkdir -p "$out"
    cmake -S "$source/tests/Install/external" -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags" >"$out/configure.log" 2>&1 ||
        { cat "$out/configure.log"; fail "find_package(VNFGLib) against $prefix"; }
    cmake --build "$out/cmake" >"$out/build.log" 2>&1 || { cat "$out/build.log"; fail "build with find_package"; }
    clean_run "$out/cmake/vn_sdk_user" || fail "the find_package build did not run"

    local pc
    pc=$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs vnfglib) || fail "pkg-config vnfglib"
    # shellcheck disable=SC2086
    c++ -std=c++17 $flags "$source/tests/Install/external/main.cpp" -o "$out/vn_sdk_user_pc" $pc ||
        fail "build with pkg-config"
    clean_run "$out/vn_sdk_user_pc" || fail "the pkg-config build did not run"

    # shellcheck disable=SC2086
    c++ -std=c++17 $flags "$source/tests/Install/external/gentl_load.cpp" -o "$out/gentl_load" -ldl
    clean_run "$out/gentl_load" "$prefix/$libdir/genicam/libVNFGLibGenTL.cti" || fail "the installed producer did not load"
}


# ---- cmake --install -----------------------------------------------------------
root="$work/root"
DESTDIR="$root" cmake --install "$build" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
staged="$root$prefix"
for file in "$libdir/libVNFGLib.so.6" "$libdir/libVNLogger.so.6" "$libdir/libVNIPC.so.6" "$libdir/VNFGLib.xml" \
    "$libdir/VNFGLib.xml.json" "$libdir/VN_ImageProc.JSON" "$libdir/genicam/libVNFGLibGenTL.cti" \
    "$libdir/cmake/VNFGLib/VNFGLibConfig.cmake" "$libdir/pkgconfig/vnfglib.pc" include/vorn/VNFGLib.h \
    bin/VNService lib/systemd/system/VNService.service; do
    [ -e "$staged/$file" ] || fail "not installed: $file"
done
grep -q "GENICAM_GENTL64_PATH=\"$prefix/$libdir/genicam" "$root$sysconfdir/profile.d/vnfglib-gentl.sh" ||
    fail "profile.d does not name the producer's folder"
[ ! -e "$staged/include/vorn/VNHWRegisters.h" ] || fail "a private header was installed"
readelf -d "$staged/bin/VNService" | grep -q 'RUNPATH.*\$ORIGIN/\.\./' || fail "VNService has no install RUNPATH"
if readelf -d "$staged/$libdir/libVNFGLib.so.6" | grep -q "$build"; then fail "libVNFGLib names the build tree"; fi
build_against "$staged" "$libdir" "$work/installed"
if [ -e "$staged/bin/Zandrel" ]; then
    clean_run "$staged/bin/Zandrel" --version | grep -q "^Zandrel 6.3.6" || fail "the installed Zandrel did not run"
fi

# The project's own consumer harness, on the installed producer.
VN_TEST_GENTL_PATH="$staged/$libdir/genicam" "$gentl_tests" --gtest_filter='ProducerModule.*:LibraryInfo.*' \
    >"$work/gentl.log" 2>&1 || { cat "$work/gentl.log"; fail "the GenTL harness on the installed producer"; }

# ---- the service unit ------------------------------------------------------------
unit="$work/VNService.service"
sed "s|^ExecStart=.*|ExecStart=$staged/bin/VNService|" "$staged/lib/systemd/system/VNService.service" >"$unit"
grep -q "^ExecStart=$prefix/bin/VNService$" "$staged/lib/systemd/system/VNService.service" ||
    fail "the unit does not start the installed program"
systemd-analyze verify "$unit" >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; fail "systemd-analyze verify"; }

# ---- the Debian package ------------------------------------------------------------
# The package's Depends come from dpkg-shlibdeps over every program and
# library it holds. On this sanitized build that scan takes minutes and the
# compression as long again, so the package is made here without either, and
# the scan is checked below on its smallest library that links Poco.
grep -q 'set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS "ON")' "$build/CPackConfig.cmake" ||
    fail "the package does not take its dependencies from dpkg-shlibdeps"
(cd "$build" && cpack -G DEB -B "$work/package" -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF \
    -D CPACK_DEBIAN_COMPRESSION_TYPE=none >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/package/*.deb)
contents=$(dpkg-deb --contents "$deb")
p=${prefix#/}
for file in "$p/$libdir/libVNFGLib.so.6.3.6" "$p/$libdir/libVNFGLib.so.6 ->" "$p/include/vorn/VNFGLib.h" \
    "$p/$libdir/VNFGLib.xml" "$p/$libdir/genicam/libVNFGLibGenTL.cti" "$p/lib/systemd/system/VNService.service" \
    "$p/bin/VNService" "${sysconfdir#/}/profile.d/vnfglib-gentl.sh"; do
    grep -qF "./$file" <<<"$contents" || fail "the package lacks $file"
done
dpkg-deb -x "$deb" "$work/unpacked"
mkdir -p "$work/shlibdeps/debian"
echo "Source: zandrel" >"$work/shlibdeps/debian/control"
unpacked_lib="$work/unpacked$prefix/$libdir"
depends=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O -l"$unpacked_lib" "$unpacked_lib/libVNLogger.so.6" 2>/dev/null) ||
    fail "dpkg-shlibdeps on the packaged libVNLogger"
grep -q "libpoco" <<<"$depends" || fail "the package's dependencies lack the Poco libraries: $depends"
build_against "$work/unpacked$prefix" "$libdir" "$work/unpacked-build"
echo "SDK install, package and builds against both: passed"
