#!/bin/sh
# Runs a program on an X display with a window manager: the one display-service.sh runs for the test
# run when $VH_DISPLAY_DIR names it, otherwise a private one, stopped again afterwards.
here=$(dirname "$0")

# Listing a program's tests (CTest's discovery at build time) needs no display.
for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done

if [ -n "${VH_DISPLAY_DIR:-}" ] && shared=$("$here/display-service.sh" check "$VH_DISPLAY_DIR"); then
    DISPLAY=$shared
    export DISPLAY
    exec "$@"
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/vh-display.XXXXXX") || exit 1
trap '"$here/display-service.sh" stop "$dir"' EXIT
trap 'exit 130' INT TERM
"$here/display-service.sh" start "$dir" >/dev/null || exit 1
DISPLAY=$(cat "$dir/display")
export DISPLAY
"$@"
status=$?
exit $status
