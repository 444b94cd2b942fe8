#!/usr/bin/env bash
# The desktop application under Xvfb with 50 sessions in 20 projects: the time from start until its panel is
# on screen, its CPU use while idle, and its peak memory. Prints the figures; never fails on a figure.
#   bench/app_shell.sh [DunmerrowMurvo] [murvo] [idle seconds, default 300] [starts, default 5]
set -euo pipefail
app=$(realpath "${1:-build/bench/Sources/Skiffwatch/App/DunmerrowMurvo}")
murvo=$(realpath "${2:-build/bench/Sources/wayfell/murvo}")
idle=${3:-300}
starts=${4:-5}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 3>"$work/display" &
pids+=($!)
while [ ! -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=:$(cat "$work/display")

# 20 projects, 50 sessions: 2 or 3 per project, every fourth one waiting for the user.
home=$work/home
mkdir -p "$home/.murvo" "$home/.claude/sessions"
printf '{"language":"en","projectRoots":["%s/code"],"onboardingDone":true}\n' "$home" >"$home/.murvo/config.json"
now_ms=$(($(date +%s) * 1000))
for n in $(seq 1 50); do
  project=$home/code/project-$(( (n - 1) % 20 + 1 ))
  mkdir -p "$project"
  printf '{"pid":%d,"sessionId":"bench-%d","cwd":"%s","status":"busy","kind":"interactive","statusUpdatedAt":%d,"startedAt":%d}\n' \
    $((3990000 + n)) "$n" "$project" "$now_ms" "$now_ms" >"$home/.claude/sessions/$((3990000 + n)).json"
  event=UserPromptSubmit
  [ $((n % 4)) -eq 0 ] && event=Stop
  (cd "$project" && WAYFELL_HOME=$home "$murvo" hook <<<"{\"session_id\":\"bench-$n\",\"hook_event_name\":\"$event\",\"cwd\":\"$project\"}" >/dev/null)
done
run_env=(env WAYFELL_HOME="$home" WAYFELL_DEMO=1 XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$work" HOME="$home")

panel_shown() { xwininfo -name "dunmerrow Murvo" 2>/dev/null | grep -q IsViewable; }

echo "Start until the panel is on screen ($starts starts):"
times=()
for i in $(seq 1 "$starts"); do
  begin=$(date +%s%N)
  "${run_env[@]}" "$app" >/dev/null 2>&1 &
  pid=$!
  until panel_shown; do sleep 0.005; done
  times+=($(( ($(date +%s%N) - begin) / 1000000 )))
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "  runs (ms): $(echo $sorted)   median: $(echo "$sorted" | sed -n "$(( (starts + 1) / 2 ))p") ms"

"${run_env[@]}" "$app" >/dev/null 2>&1 &
pid=$!
pids+=($pid)
until panel_shown; do sleep 0.05; done
sleep 10  # the first index run and the slow refresh
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(cpu)
sleep "$idle"
after=$(cpu)
echo "Idle CPU over ${idle} s: $(awk -v used=$((after - before)) -v hz="$ticks" -v s="$idle" 'BEGIN { printf "%.2f", 100 * used / hz / s }') % of one core"
echo "Peak memory (VmHWM): $(awk '/VmHWM/ { printf "%.1f MB", $2 / 1024 }' "/proc/$pid/status")"
