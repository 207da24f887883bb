#!/bin/sh
# Runs a test program with a fresh HOME, XDG_CONFIG_HOME and TMPDIR of its own, removed afterwards.
dir=$(mktemp -d "${TMPDIR:-/tmp}/vh-test.XXXXXX") || exit 1
mkdir -p "$dir/home/.config" "$dir/tmp"
# LeakSanitizer's scan of dynamic thread-local storage crashes at exit with Debian 12's gcc runtime in
# processes that load plug-in modules; leaks are still found through every other root.
export LSAN_OPTIONS="${LSAN_OPTIONS:-use_tls=0:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
# No X display either: JUCE connects to :0 when DISPLAY is unset, so a test would reach whatever server
# runs there (someone else's) and fail when it stops. The editor suites bring their own (with-display.sh).
export DISPLAY=":vh-no-display"
HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" TMPDIR="$dir/tmp" VH_TEST_ISOLATED=1 "$@"
status=$?
rm -rf "$dir"
exit $status
