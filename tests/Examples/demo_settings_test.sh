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
    result=ok
    if [ "$ended" != "$expected" ]; then
        result=FAIL
        echo "FAIL $name: exit status $status, expected a run that ends in $expected; its output:"
        sed 's/^/    /' "$work/$name.out"
    fi
    if [ "$before" != "$after" ]; then
        result=FAIL
        echo "FAIL $name: the settings changed; before and after:"
        printf '%s\n' "$before" >"$work/$name.before" && printf '%s\n' "$after" >"$work/$name.after"
        diff "$work/$name.before" "$work/$name.after" | sed 's/^/    /'
        (cd "$home" && find . -type f -exec sh -c 'echo "    $1:" && sed "s/^/      /" "$1"' sh {} \;) | head -40
    elif [ "$settings" = none ] && [ -n "$(ls -A "$home")" ]; then
        result=FAIL
        echo "FAIL $name: left files behind: $(ls -A "$home")"
    fi
    [ $result = ok ] && echo "ok   $name (exit status $status)"
}

# A copy of the acquisition demo without the camera description beside it:
# the camera does not open and the demo fails after it has set its settings.
mkdir -p "$work/alone"
cp "$bin/vn_acquisition_demo" "$work/alone/"

# The widget demos draw on Qt's offscreen platform, whose screen objects the
# leak checker would report.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp"

# Every demo for one state of the user's settings.
run_all() {
    settings=$1
    run_case "acquisition-$settings" $settings pass "$bin/vn_acquisition_demo"
    run_case "acquisition-failing-$settings" $settings fail "$work/alone/vn_acquisition_demo"
    run_case "camera-$settings" $settings pass "$bin/vn_camera_demo"
    run_case "hardware-$settings" $settings pass "$bin/vn_demo"
    run_case "widgets-$settings" $settings pass env QT_QPA_PLATFORM=offscreen "$bin/vorngui_demo" --form \
        --screenshot "$work/widgets-$settings.png"
    run_case "browser-$settings" $settings pass env QT_QPA_PLATFORM=offscreen "$bin/propertybrowser_demo" \
        --screenshot "$work/browser-$settings.png"
}

# The two states side by side (the demos run without the service, as
# several test programs do at once).
for settings in user none; do
    run_all $settings >"$work/$settings.log" 2>&1 &
done
wait
cat "$work/user.log" "$work/none.log"
! grep -q '^FAIL' "$work/user.log" "$work/none.log"
