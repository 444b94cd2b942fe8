#!/usr/bin/env bash
# The desktop application under Xvfb with 50 and 200 sessions (or the counts asked for) in 20 projects: the time
# from start until its panel is on screen (beside a bare Qt window started the same way, the floor on this machine
# at this load, and for reference that window showing one label), its CPU use while idle (panel open, then off
# screen), and its peak memory, for each count.
# Prints the figures and whether they meet their goals (the panel on screen at most 1.5 times as late as the bare
# window; idle with the panel open at most 0.5 % of a core with 50 sessions, 0.7 % with more, up to 200; peak memory
# under 50 MB with 50 sessions, 60 MB with more), then all of them side by side; never fails on a figure.
#   bench/app_shell.sh [DunmerrowMurvo] [murvo] [idle seconds, default 300] [starts, default 5] [bare window]
#                      [session counts, default "50 200"]
set -euo pipefail
app=$(realpath "${1:-build/bench/Sources/Skiffwatch/App/DunmerrowMurvo}")
murvo=$(realpath "${2:-build/bench/Sources/wayfell/murvo}")
idle=${3:-300}
starts=${4:-5}
bare=$(realpath "${5:-build/bench/bench/bare_window}")
window_mapped=$(dirname "$bare")/window_mapped
read -r -a session_counts <<<"${6:-50 200}"
projects=20
first_paint_goal=1.5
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
# A session bus where a desktop session has it: the questions both programs ask it belong to their start.
dbus-daemon --session --fork --address="unix:path=$work/bus" --print-pid >"$work/bus.pid"
pids+=($(cat "$work/bus.pid"))
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus

. "$(dirname "$0")/desktop_home.sh"
make_home() {
  local home=$work/home-$1
  run_env=(env WAYFELL_HOME="$home" WAYFELL_DEMO=1 XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$work" HOME="$home")
  [ -d "$home" ] || make_desktop_home "$home" "$1" "$projects" "$murvo"
}

shown() { xwininfo -name "$1" 2>/dev/null | grep -q IsViewable; }
# What the programs print goes to one log, shown when a start goes wrong.
log=$work/programs.log
# What the program $2 (when given) was doing: its threads and its main thread's stack, and the machine's memory,
# for a start that never showed its window.
give_up() {
  echo "$1" >&2
  if [ -n "${2:-}" ] && command -v gdb >/dev/null; then
    echo "Its threads, then its main thread's stack:" >&2
    timeout 60 gdb -batch -nx -p "$2" -ex 'info threads' -ex 'thread 1' -ex 'bt 40' 2>&1 |
      grep -E '^[ *] +[0-9]+ +Thread|^#' >&2 || true
  fi
  echo "Memory: $(grep -E '^(MemAvailable|SwapFree)' /proc/meminfo | xargs)" >&2
  echo "Its windows:" >&2
  xwininfo -root -tree 2>&1 | grep -v '(has no name)' | tail -n 20 >&2 || true
  echo "What the programs printed (last lines):" >&2
  tail -n 40 "$log" >&2 || true
  exit 1
}
# Stops the benchmark when the program $1 (named $2) ended (an ended child stays as a zombie until it is waited for,
# and kill -0 still reaches a zombie), or when its window is not on screen within $3 seconds since $4 (date +%s).
running() {
  local state status
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || true
  if [ -z "$state" ] || [ "$state" = Z ]; then
    wait "$1" 2>/dev/null && status=0 || status=$?
    give_up "$2: the program ended (status $status) before its window was shown"
  fi
  [ $(($(date +%s) - $4)) -le "$3" ] || give_up "$2: its window was not on screen after $3 s" "$1"
}
# A sanitized build on a loaded machine can take minutes to show its first window.
start_patience=${BENCH_START_PATIENCE:-180}
panel_shown() { shown "dunmerrow Murvo"; }

# Milliseconds from start until the window named $1 is on screen, for the command that follows. The display's events
# tell it (window_mapped): polling for it would start processes on the processors of the program timed.
time_to_window() {
  local name=$1 begin pid waiter ended status=0
  shift
  "$window_mapped" "$name" "$start_patience" >"$work/mapped" &
  waiter=$!
  until grep -q ready "$work/mapped"; do
    kill -0 "$waiter" 2>/dev/null || give_up "$name: the display's events could not be followed"
    sleep 0.01
  done
  begin=$(date +%s%N)
  "${run_env[@]}" "$@" >/dev/null 2>>"$log" &
  pid=$!
  wait -n -p ended "$waiter" "$pid" || status=$?
  if [ "$ended" = "$pid" ]; then
    kill "$waiter"
    give_up "$name: the program ended (status $status) before its window was shown"
  fi
  [ "$status" != 2 ] || give_up "$name: its window was not on screen after $start_patience s" "$pid"
  [ "$status" = 0 ] || give_up "$name: the display's events could not be followed (status $status)" "$pid"
  echo $(( ($(tail -n 1 "$work/mapped") - begin) / 1000000 ))
  kill "$pid"; wait "$pid" 2>/dev/null || true
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }

# "met" or "not met": whether the figure $1 is at most the goal $2 (below it with a third argument "below").
verdict() {
  awk -v figure="$1" -v goal="$2" -v below="${3:-}" \
    'BEGIN { print ((below ? figure < goal : figure <= goal) ? "met" : "not met") }'
}
ticks=$(getconf CLK_TCK)
# Percent of one core the process $1 used over the idle time.
idle_cpu() {
  local before after
  before=$(awk '{print $14 + $15}' "/proc/$1/stat")
  sleep "$idle"
  after=$(awk '{print $14 + $15}' "/proc/$1/stat")
  awk -v used=$((after - before)) -v hz="$ticks" -v s="$idle" 'BEGIN { printf "%.2f", 100 * used / hz / s }'
}

echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
make_home "${session_counts[0]}"
echo "Start with ${session_counts[0]} sessions until the window is on screen ($starts starts each, taken in turn):"
times=()
floor=()
text_floor=()
for i in $(seq 1 "$starts"); do
  floor+=($(time_to_window "bare Qt window" "$bare"))
  times+=($(time_to_window "dunmerrow Murvo" "$app"))
  text_floor+=($(time_to_window "bare Qt window" "$bare" "Projects"))
done
echo "  application (ms): $(printf '%s\n' "${times[@]}" | sort -n | xargs)   median: $(median "${times[@]}") ms"
echo "  bare Qt window (ms): $(printf '%s\n' "${floor[@]}" | sort -n | xargs)   median: $(median "${floor[@]}") ms"
# For reference: what showing any text at all adds (finding and loading the fonts), which the bare window is spared.
echo "  bare Qt window with one label (ms): $(printf '%s\n' "${text_floor[@]}" | sort -n | xargs)   median: $(median "${text_floor[@]}") ms"
first_paint=$(awk -v app="$(median "${times[@]}")" -v bare="$(median "${floor[@]}")" 'BEGIN { printf "%.2f", app / bare }')
echo "  first paint against the bare window: $first_paint times (goal at most $first_paint_goal: $(verdict "$first_paint" "$first_paint_goal"))"

summary=()
for sessions in "${session_counts[@]}"; do
  open_goal=0.5 peak_goal=50
  [ "$sessions" -gt 50 ] && open_goal=0.7 peak_goal=60
  make_home "$sessions"
  echo "$sessions sessions in $projects projects"
  started=$(date +%s)
  "${run_env[@]}" "$app" >/dev/null 2>>"$log" &
  pid=$!
  pids+=($pid)
  until panel_shown; do
    running "$pid" "dunmerrow Murvo" "$start_patience" "$started"
    sleep 0.05
  done
  sleep 10  # the first index run and the slow refresh
  open_cpu=$(idle_cpu "$pid")
  echo "  idle CPU over ${idle} s, panel open: $open_cpu % of one core (goal at most $open_goal %: $(verdict "$open_cpu" "$open_goal"))"
  # Xvfb has no tray, so the panel stays open; taking its window off the screen stands in for closing it.
  for window in $(xdotool search --name "dunmerrow Murvo"); do xdotool windowunmap "$window"; done
  off_cpu=$(idle_cpu "$pid")
  echo "  idle CPU over ${idle} s, panel off screen: $off_cpu % of one core"
  peak=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status")
  # The phone link is off: libcrypto, which only it needs, is not loaded.
  crypto=no
  grep -q 'libcrypto\.so' "/proc/$pid/maps" && crypto=yes
  echo "  shared libraries mapped: $(grep -o '/[^ ]*\.so[^ ]*$' "/proc/$pid/maps" | sort -u | wc -l), libcrypto among them: $crypto"
  echo "  peak memory (VmHWM): $peak MB (goal under $peak_goal MB: $(verdict "$peak" "$peak_goal" below))"
  summary+=("$(printf '%-9s %-26s %-12s %s' "$sessions" "$open_cpu % ($open_goal %: $(verdict "$open_cpu" "$open_goal"))" \
    "$off_cpu %" "$peak MB ($peak_goal MB: $(verdict "$peak" "$peak_goal" below))")")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Against the goals:"
printf '%-9s %-26s %-12s %s\n' sessions "idle, panel open" "off screen" "peak memory"
printf '%s\n' "${summary[@]}"
