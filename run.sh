#!/usr/bin/env bash
# Installs what is missing, builds the programs, and shows the helper at work in a throw-away home.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
build=build/release
export CCACHE_BASEDIR=$PWD CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# The targets use precompiled headers; ccache caches their users only with this sloppiness.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURVO_TESTS=OFF >/dev/null
cmake --build "$build"
exec ./scripts/demo "$build/Sources/wayfell/murvo"
