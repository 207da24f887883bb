#!/bin/sh
# Runs a test program with a fresh HOME, XDG_CONFIG_HOME and TMPDIR of its own, removed afterwards.
dir=$(mktemp -d "${TMPDIR:-/tmp}/vh-test.XXXXXX") || exit 1
mkdir -p "$dir/home/.config" "$dir/tmp"
HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" TMPDIR="$dir/tmp" "$@"
status=$?
rm -rf "$dir"
exit $status
