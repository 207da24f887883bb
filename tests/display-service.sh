#!/bin/sh
# An X display for tests: Xvfb with the openbox window manager (JUCE needs one to open windows: without
# it, it exits on an X BadAtom error). One display serves a whole test run, since starting one costs
# about a second of CPU, more than most editor tests take.
#   display-service.sh start DIR   starts them in the background; DIR/display names the display once ready
#   display-service.sh stop DIR    stops them (by the process IDs kept in DIR) and removes DIR
set -u
command=${1:-}
dir=${2:-}

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}
[ -n "$command" ] && [ -n "$dir" ] || usage

stop() {
    for name in wm xvfb; do
        [ -s "$dir/$name.pid" ] || continue
        pid=$(cat "$dir/$name.pid")
        kill "$pid" 2>/dev/null
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 500 ]; do
            i=$((i + 1))
            sleep 0.01
        done
    done
    rm -rf "$dir"
}

# Waits until the command succeeds, for at most 20 s, while the process named (xvfb or wm) runs.
wait_for() {
    name=$1
    shift
    i=0
    until "$@"; do
        if ! kill -0 "$(cat "$dir/$name.pid")" 2>/dev/null || [ $i -ge 2000 ]; then
            echo "display-service.sh: $name did not start" >&2
            cat "$dir/$name.log" >&2
            stop
            exit 1
        fi
        i=$((i + 1))
        sleep 0.01
    done
}

wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}

case "$command" in
    stop)
        stop
        ;;
    start)
        stop
        mkdir -p "$dir/home/.config"
        export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
        # Every descriptor of the background processes goes to a file, so the test runner does not wait
        # for them to close its pipes. Xvfb picks a free display itself: any number of these run at once.
        Xvfb -displayfd 3 -screen 0 2560x1800x24 -nolisten tcp 3>"$dir/number" </dev/null >"$dir/xvfb.log" 2>&1 &
        echo $! >"$dir/xvfb.pid"
        wait_for xvfb test -s "$dir/number"
        DISPLAY=":$(tr -d '[:space:]' <"$dir/number")"
        export DISPLAY
        # openbox is ready once it has announced itself on the root window.
        openbox </dev/null >"$dir/wm.log" 2>&1 &
        echo $! >"$dir/wm.pid"
        wait_for wm wm_ready
        echo "$DISPLAY" >"$dir/display"
        echo "display-service.sh: $DISPLAY"
        ;;
    *)
        usage
        ;;
esac
