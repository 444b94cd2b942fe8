#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs the fuzz
# targets briefly (scripts/run-fuzzers), then every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
build=${MURVO_TEST_BUILD:-build/test}
export CCACHE_BASEDIR=$PWD CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Debug builds carry their directory in the debug information; without this a clone elsewhere never hits the cache.
export CCACHE_NOHASHDIR=1
# The fuzz build and builds without unity batches use precompiled headers; ccache caches their users only with this
# sloppiness.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# The benchmarks are built too, and each runs once on a small case among the tests (label Bench).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMURVO_SANITIZE=ON -DMURVO_TESTS=ON -DMURVO_BENCH=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The readers of outside input under libFuzzer, a few seconds each, in a clang build of their own; before the tests,
# so that the test runner's summary closes the output.
./scripts/run-fuzzers "${MURVO_FUZZ_BUILD:-build/fuzz}"
# Most tests spend more than half their time waiting (for X servers, tmux, processes they started, the package build
# at the lowest priority): on fewer than four processors, four tests run at once, so that those waits do not leave
# the processors idle.
jobs=$(nproc)
[ "$jobs" -ge 4 ] || jobs=4
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
