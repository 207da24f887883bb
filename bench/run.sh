#!/usr/bin/env bash
# Builds every benchmark in build/ (Release), runs them one after another and ends with one table of
# every figure, read from the CSV rows the benchmarks write to the file named in VH_BENCH_CSV
# (bench/BenchReport.h): the median, the spread over the reps of the run and the target where there
# is one. A benchmark that writes no CSV shows only its own output.
#   bench/run.sh            all benchmarks
#   bench/run.sh RackBench  the named ones only
# VH_BENCH_OUT=<folder> keeps each benchmark's CSV there (<benchmark>.csv) instead of in a temporary one.
# Other load on the machine shows in every figure: the benchmarks measure ratios of ways that take
# turns rep by rep, so a noisy stretch widens the spread rather than moving one figure.
# RackBench renders on every core at real-time priority where the rights allow it; on a machine shared
# with others, run it without those rights:
#   prlimit --rtprio=0 -- setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true

benchmarks=("$@")
[ ${#benchmarks[@]} -gt 0 ] || benchmarks=(EngineBench RackBench MemoryBench MonitorBench)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVH_BUILD_BENCHMARKS=ON -DVH_BUILD_TESTS=ON > /dev/null
cmake --build build -j "$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))" --target "${benchmarks[@]}"

if [ -n "${VH_BENCH_OUT:-}" ]; then
    out=$VH_BENCH_OUT
    mkdir -p "$out"
else
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
fi

for bench in "${benchmarks[@]}"; do
    echo
    echo "== $bench"
    VH_BENCH_CSV="$out/$bench.csv" "build/bench/$bench"
done

cpu=$(grep -m1 "model name" /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo
echo "== Summary ($cpu, $(nproc) logical processors; median, then min..max over the reps)"
printf '%-12s %-24s %-46s %12s   %-24s %-8s %s\n' benchmark row figure median "min..max" unit target
for csv in "$out"/*.csv; do
    [ -s "$csv" ] || continue
    # benchmark,row,figure,unit,min,median,max,target
    tail -n +2 "$csv" | while IFS=, read -r benchmark row figure unit min median max target; do
        printf '%-12s %-24s %-46s %12.4g   %-24s %-8s %s\n' "$benchmark" "$row" "$figure" "$median" \
            "$(printf '%.4g..%.4g' "$min" "$max")" "$unit" "$target"
    done
done
