#!/bin/sh
# Runs one fuzzer for a bounded time from its checked-in seeds:
#   run-fuzzer.sh <fuzzer> <seed folder> <work folder> <seconds>
# New inputs go to <work folder>/corpus, never into the seeds; an input that crashes, leaks or times out
# is kept in <work folder> and ends the run with a non-zero exit code.
set -eu
fuzzer=$1 seeds=$2 work=$3 seconds=$4
rm -rf "$work"
mkdir -p "$work/corpus"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" "$seeds"
