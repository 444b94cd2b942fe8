#!/bin/sh
# Runs the model tick benchmark under strace and lists each file the main thread opens during the ticks
# at rest after the first one; the model reads its files on background queues, so the list should be empty.
#   bench/model_tick_reads.sh [path of model_tick]
set -eu
bin=${1:-build/bench/bench/model_tick}
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
strace -f -qq -e trace=openat,open,access -o "$trace" "$bin" --ticks 20 >/dev/null
main=$(head -n 1 "$trace" | cut -d' ' -f1)
opened=$(awk -v main="$main" '
  /murvo-first-tick-done/ { marked = 1; next }
  /murvo-at-rest-done/ { exit }
  marked && $1 == main && /open/ { print }' "$trace")
if [ -n "$opened" ]; then
  echo "The main thread opened files during the ticks at rest:"
  echo "$opened"
  exit 1
fi
echo "The main thread opened no file during the ticks at rest."
