#!/bin/sh
# An X display for tests: Xvfb with the openbox window manager (JUCE needs one to open windows: without
# it, it exits on an X BadAtom error). One display serves a whole test run, since starting one costs
# about a second of CPU, more than most editor tests take.
#   display-service.sh start DIR   starts them in the background; DIR/display names the display once ready
#   display-service.sh stop DIR    stops them (by the process IDs kept in DIR) and removes DIR
#   display-service.sh check DIR   prints the display and succeeds while its server runs
set -u
command=${1:-}
dir=${2:-}

usage() {
    echo "usage: $0 start|stop|check DIR" >&2
    exit 2
}
[ -n "$command" ] && [ -n "$dir" ] || usage

# The process a pid file names, if it still runs the program it was started as (a pid of a process that
# ended may belong to another by now).
running() {
    name=$1
    program=$2
    [ -s "$dir/$name.pid" ] || return 1
    pid=$(cat "$dir/$name.pid")
    [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q "^$program "
}

stop() {
    for entry in wm:openbox xvfb:Xvfb; do
        running "${entry%%:*}" "${entry#*:}" || continue
        kill "$pid" 2>/dev/null
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 500 ]; do
            i=$((i + 1))
            sleep 0.01
        done
    done
    rm -rf "$dir"
}

fail() {
    echo "display-service.sh: $1" >&2
    cat "$dir"/*.log >&2 2>/dev/null
    stop
    exit 1
}

# Waits until the command succeeds, for at most 20 s; returns 1 as soon as the process named (xvfb,
# wm) has ended.
wait_for() {
    name=$1
    shift
    i=0
    until "$@"; do
        kill -0 "$(cat "$dir/$name.pid")" 2>/dev/null || return 1
        [ $i -lt 2000 ] || fail "$name did not get ready"
        i=$((i + 1))
        sleep 0.01
    done
}

server_ready() {
    xprop -display "$DISPLAY" -root >/dev/null 2>&1
}

# The server answering on the display is this one's: two runs that start at once may both find a number
# free and both reach the one server that got it.
owns_display() {
    [ "$(tr -d ' \n' <"/tmp/.X$number-lock" 2>/dev/null)" = "$(cat "$dir/xvfb.pid")" ]
}

wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}

case "$command" in
    stop)
        stop
        ;;
    check)
        [ -s "$dir/display" ] && running xvfb Xvfb && cat "$dir/display"
        ;;
    start)
        stop
        mkdir -p "$dir/home/.config"
        export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
        # Display numbers from 40 on, never :0: a JUCE program without a DISPLAY connects to :0, so a
        # server there would be reached by every such program on the machine, and their windows would
        # break when it stops. The first number no other server holds; when another takes it first,
        # this Xvfb ends (or is ended) and the next number is tried. Every descriptor of the background
        # processes goes to a file, so the test runner does not wait for them to close its pipes.
        number=40
        while :; do
            [ $number -lt 200 ] || fail "no free display number"
            if [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; then
                number=$((number + 1))
                continue
            fi
            DISPLAY=":$number"
            export DISPLAY
            Xvfb "$DISPLAY" -screen 0 2560x1800x24 -nolisten tcp </dev/null >"$dir/xvfb.log" 2>&1 &
            echo $! >"$dir/xvfb.pid"
            wait_for xvfb server_ready && running xvfb Xvfb && owns_display && break
            kill "$(cat "$dir/xvfb.pid")" 2>/dev/null
            number=$((number + 1))
        done
        # openbox is ready once it has announced itself on the root window.
        openbox </dev/null >"$dir/wm.log" 2>&1 &
        echo $! >"$dir/wm.pid"
        wait_for wm wm_ready || fail "openbox did not start"
        echo "$DISPLAY" >"$dir/display"
        echo "display-service.sh: $DISPLAY"
        ;;
    *)
        usage
        ;;
esac
