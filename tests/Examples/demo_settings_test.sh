#!/bin/sh
# The demo programs leave the user's settings as they found them. Each runs
# once on a settings folder that already holds keys of the user's (with a
# comment and a mode that a rewrite of the file would lose) and once for a
# user without settings; afterwards the folder is byte for byte as before,
# and the user without settings still has none. The acquisition demo also
# fails once (a copy of it without the camera description beside it), after
# it has set its own settings.
#
# Argument: the folder of the built programs. Runs under tests/isolate.sh,
# which gives it a HOME and a log folder of its own.
bin=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/demo-settings.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

# The user's settings: both files, keys the demos do not set and keys they
# do (the desktop program's board choice among them).
user_settings() {
    mkdir -p "$1/.config/VORN Instruments/internal" "$1/.config/VORN Instruments/public"
    printf '# my notes\n_conf.DemoDevicePID=512\n_conf.LogLevel.(Default)=7\n_debug.UserKey = 42\n' \
        >"$1/.config/VORN Instruments/internal/VNFGLib.conf"
    printf '_conf.PublicUserKey=1\n' >"$1/.config/VORN Instruments/public/VNFGLib.conf"
    chmod 600 "$1/.config/VORN Instruments/internal/VNFGLib.conf"
}

# Every path under the folder with its type, mode and size, and every file's
# checksum.
snapshot() {
    (cd "$1" && find . -exec stat -c '%n %F %a %s' {} + | LC_ALL=C sort && find . -type f -exec cksum {} + |
        LC_ALL=C sort)
}

# run_case NAME SETTINGS(user|none) EXPECTED(pass|fail) PROGRAM [ARGS...]
run_case() {
    name=$1 settings=$2 expected=$3
    shift 3
    home="$work/$name"
    mkdir -p "$home"
    [ "$settings" = user ] && user_settings "$home"
    before=$(snapshot "$home")
    HOME="$home" "$@" >"$work/$name.out" 2>&1
    status=$?
    after=$(snapshot "$home")
    ended=pass
    [ $status -eq 0 ] || ended=fail
    if [ "$ended" != "$expected" ]; then
        echo "FAIL $name: exit status $status, expected a run that ends in $expected; its output:"
        sed 's/^/    /' "$work/$name.out"
        failures=$((failures + 1))
    fi
    if [ "$before" != "$after" ]; then
        echo "FAIL $name: the settings changed; before and after:"
        printf '%s\n' "$before" >"$work/before" && printf '%s\n' "$after" >"$work/after"
        diff "$work/before" "$work/after" | sed 's/^/    /'
        for file in $(cd "$home" && find . -type f); do
            echo "    $file:" && sed 's/^/      /' "$home/$file"
        done | head -40
        failures=$((failures + 1))
    elif [ "$settings" = none ] && [ -n "$(ls -A "$home")" ]; then
        echo "FAIL $name: left files behind: $(ls -A "$home")"
        failures=$((failures + 1))
    else
        echo "ok   $name (exit status $status)"
    fi
}

# A copy of the acquisition demo without the camera description beside it:
# the camera does not open and the demo fails after it has set its settings.
mkdir -p "$work/alone"
cp "$bin/vn_acquisition_demo" "$work/alone/"

# The widget demos draw on Qt's offscreen platform, whose screen objects the
# leak checker would report.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp"
for settings in user none; do
    run_case "acquisition-$settings" $settings pass "$bin/vn_acquisition_demo"
    run_case "acquisition-failing-$settings" $settings fail "$work/alone/vn_acquisition_demo"
    run_case "camera-$settings" $settings pass "$bin/vn_camera_demo"
    run_case "hardware-$settings" $settings pass "$bin/vn_demo"
    run_case "widgets-$settings" $settings pass env QT_QPA_PLATFORM=offscreen "$bin/vorngui_demo" --form \
        --screenshot "$work/widgets-$settings.png"
    run_case "browser-$settings" $settings pass env QT_QPA_PLATFORM=offscreen "$bin/propertybrowser_demo" \
        --screenshot "$work/browser-$settings.png"
done
[ $failures -eq 0 ]
