#!/usr/bin/env bash
# Builds every benchmark in build/ (Release), runs them one after another and ends with a short table of
# the ratios that matter. Run it on an otherwise idle machine: other load shows in every figure.
#   bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVH_BUILD_BENCHMARKS=ON -DVH_BUILD_TESTS=ON > /dev/null
cmake --build build -j "$(nproc)" --target EngineBench RackBench MonitorBench

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo
echo "== EngineBench"
build/bench/EngineBench | tee "$out/engine"
echo
echo "== RackBench"
build/bench/RackBench | tee "$out/rack"
echo
echo "== MonitorBench"
build/bench/MonitorBench | tee "$out/monitor"

cores=$(nproc)
cpu=$(grep -m1 "model name" /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')

echo
echo "== Summary ($cpu, $cores logical processors)"
awk -v cores="$cores" '
    FNR == 1 { file++ }
    # EngineBench: "<configuration>: min a %, median b %, max c % (slowest block ...)"
    file == 1 && / median / {
        split ($0, parts, ":")
        match ($0, /median [0-9.]+ %/)
        median = substr ($0, RSTART + 7, RLENGTH - 9)
        configuration = parts[1]
        gsub (/ +/, " ", configuration)
        engine[++numEngine] = sprintf ("%-66s %8s %% of one core", "engine, " configuration ":", median)
    }
    # RackBench rows: block, (a), (b), (c), (d) with units, then b/a c/a d/a, then the speed-up.
    file == 2 && $1 ~ /^[0-9]+$/ && $3 == "us" && NF >= 13 {
        block = $1; a = $2; b = $4; c = $6; d = $8
        speedup = $13
        rows[++numRows] = block
        serial[block] = b / a; graph[block] = d / c; pool[block] = speedup
    }
    file == 2 && /idle for/ {
        match ($0, /: [0-9.]+ s of CPU/)
        idle = substr ($0, RSTART + 2, RLENGTH - 11)
        match ($0, /idle for [0-9.]+ s/)
        idleFor = substr ($0, RSTART + 9, RLENGTH - 11)
    }
    END {
        for (i = 1; i <= numEngine; ++i)
            print engine[i]

        ideal = cores < 16 ? cores : 16

        for (i = 1; i <= numRows; ++i)
        {
            block = rows[i]
            printf "%-66s %8.3f\n", "rack serial / direct, " block "-sample blocks:", serial[block]
            printf "%-66s %8.1f %% (%.2f x of %d)\n", "pool speed-up / min(cores, 16), " block "-sample blocks:",
                   100 * pool[block] / ideal, pool[block], ideal
            printf "%-66s %8.2f\n", "juce::AudioProcessorGraph / pool, " block "-sample blocks:", graph[block]
        }

        printf "%-66s %8s s of CPU in %s s\n", "render workers while idle:", idle, idleFor
    }
' "$out/engine" "$out/rack"
awk '$1 == "full" && $2 == "tick" && $3 == "(CPU)" && $4 == "/" { printf "%-66s %8s %% of the 33 ms frame\n", "monitor tick, full ring, 10 lanes, 30 s:", $(NF - 4) }' "$out/monitor"
