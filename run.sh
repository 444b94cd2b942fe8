#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts the desktop application. Without a configured
# home (no ~/.murvo/config.json and no WAYFELL_HOME) it runs on a throw-away demonstration home, with its own
# preferences, so a first look shows a filled panel. scripts/demo shows the command-line helper at work.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
build=build/release
export CCACHE_BASEDIR=$PWD CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Debug builds carry their directory in the debug information; without this a clone elsewhere never hits the cache.
export CCACHE_NOHASHDIR=1
# The fuzz build and builds without unity batches use precompiled headers; ccache caches their users only with this
# sloppiness.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURVO_TESTS=OFF >/dev/null
cmake --build "$build"
app=$build/Sources/Skiffwatch/App/DunmerrowMurvo
if [ -n "${WAYFELL_HOME:-}" ] || [ -f "$HOME/.murvo/config.json" ]; then
  exec "$app"
fi
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
./scripts/demo-home "$build/Sources/wayfell/murvo" "$demo" >/dev/null
echo "Demonstration home: $demo (removed when the application quits)"
WAYFELL_HOME=$demo WAYFELL_DEMO=1 XDG_CONFIG_HOME=$demo/.config XDG_RUNTIME_DIR=$demo "$app"
