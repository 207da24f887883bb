#!/usr/bin/env bash
# VellicorHost set-up on Debian 12.
#   ./setup.sh        install every dependency, build into build/ and install the bundle into ~/.vst3
#   ./setup.sh test   run every test suite
set -euo pipefail
cd "$(dirname "$0")"

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
jobs=$(nproc)
# Many tests spend their time waiting (for a time-out, another process, an fsync, their turn on the
# shared display) rather than computing, so twice as many run at once as there are processors; the
# ThreadSanitizer suites compute, and run one a processor.
test_jobs=$((jobs * 2))

packages=(
    build-essential cmake ninja-build ccache pkg-config patch
    juce-modules-source libx11-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
    googletest libgtest-dev
    xvfb xauth fonts-dejavu-core openbox x11-utils
    clang-14 libclang-rt-14-dev
)

install_dependencies() {
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        $sudo apt-get update
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# configure_and_build <folder> <build type> [cmake options...]
configure_and_build() {
    local dir=$1 type=$2; shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
    cmake --build "$dir" -j "$jobs"
}

# The libFuzzer targets need clang for the project's own code; JUCE, which they do not instrument, is the
# AddressSanitizer build's, with assertions on like the fuzzers' own Debug build (GCC and clang share the
# C++ ABI and libstdc++). Only the fuzzers and what they link are built.
build_fuzzers() {
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DVH_SANITIZE=address,undefined -DVH_BUILD_FUZZERS=ON -DVH_BUILD_TESTS=OFF -DVH_BUILD_BENCHMARKS=OFF \
        -DVH_PREBUILT_JUCE="$PWD/build-asan/libvh_juce.a"
    cmake --build build-fuzz --target vh_fuzzers -j "$jobs"
}

case "${1:-build}" in
    build)
        install_dependencies
        configure_and_build build Release
        bundle=build/VellicorHost_artefacts/Release/VST3/VellicorHost.vst3
        mkdir -p "$HOME/.vst3"
        rm -rf "$HOME/.vst3/VellicorHost.vst3"
        cp -r "$bundle" "$HOME/.vst3/"
        echo "Installed $HOME/.vst3/VellicorHost.vst3"
        ;;
    test)
        ctest --test-dir build --output-on-failure -j "$test_jobs"
        # The sanitizer builds are Debug builds: JUCE's and our own assertions run, and a failed one fails
        # the test (see cmake/VellicorJuce.cmake), so each compiles JUCE for itself.
        # The whole suite again with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer on
        # the project's own code. float-cast-overflow is not part of "undefined" in GCC: it catches a NaN
        # or huge value converted to int.
        configure_and_build build-asan Debug -DVH_SANITIZE=address,undefined,float-cast-overflow \
            -DVH_BUILD_BENCHMARKS=OFF
        ctest --test-dir build-asan --output-on-failure -j "$test_jobs"
        # The render pool's, the rack's, loading's and the threaded black-box suites (label "tsan") with
        # ThreadSanitizer, JUCE instrumented too; only their targets are built.
        cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVH_SANITIZE=thread -DVH_SANITIZE_JUCE=ON \
            -DVH_BUILD_BENCHMARKS=OFF
        cmake --build build-tsan -j "$jobs" --target VellicorRackTests HostTests
        ctest --test-dir build-tsan -L tsan --output-on-failure -j "$jobs"
        # Each fuzzer for a bounded time (VH_FUZZ_SECONDS, 30 s); any crash, leak, hang or broken property
        # fails the run and leaves the input in build-fuzz/tests/fuzz/runs/<fuzzer>/.
        build_fuzzers
        ctest --test-dir build-fuzz --output-on-failure -j "$test_jobs" -L fuzz
        # What the editor suites painted, to look at (never committed: build folders are ignored).
        echo "Editor snapshots:"
        # None there is not a failure of the run (the plain suite may have run elsewhere).
        for png in "$PWD"/build/snapshots/*.png; do
            [ -e "$png" ] && echo "  $png"
        done
        true
        ;;
    *)
        echo "usage: $0 [test]" >&2
        exit 2
        ;;
esac
