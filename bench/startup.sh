#!/usr/bin/env bash
# Start-up time and idle memory of the application next to a bare GTK 3 +
# WebKitGTK window showing a one-line page (bench/bare_window.c, built here in
# the same run), both under the same private Xvfb display.
#
#   bash bench/startup.sh [APP_BINARY] [RUNS]
#
# Time: from the exec to the main window being mapped (xdotool polled every
# few milliseconds). Memory: once idle, the PSS summed over the program's
# processes, WebKit's web and network processes included
# (/proc/PID/smaps_rollup). Each figure is the median of RUNS runs (5).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
app=${1:-$here/../build/app/shell/bacnet-quarvel}
runs=${2:-5}
idle_s=${QUARVEL_BENCH_IDLE_S:-4}
[[ -x $app ]] || { echo "no application at $app (give its path)" >&2; exit 2; }
for tool in Xvfb xdotool cc pkg-config pgrep awk; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -o "$work/bare_window" "$here/bare_window.c" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)

# A display of our own: Xvfb writes its number into the pipe once it is ready.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
display=
read -r -t 10 display <"$work/display" || true
[[ -n $display ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display WAYLAND_DISPLAY=
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"

now() { date +%s.%N; }

# The process and all its descendants.
tree_pids() {
  local pids=("$1") i=0 kids
  while ((i < ${#pids[@]})); do
    kids=$(pgrep -P "${pids[i]}" || true)
    for k in $kids; do pids+=("$k"); done
    ((i += 1))
  done
  echo "${pids[@]}"
}

pss_kib() {
  local total=0 v
  for p in $(tree_pids "$1"); do
    v=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    total=$((total + ${v:-0}))
  done
  echo "$total"
}

# One run: prints "SECONDS_TO_MAP PSS_KIB".
measure() {
  local title=$1; shift
  local start pid mapped=
  start=$(now)
  "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 3000); do
    if xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; then
      mapped=$(now)
      break
    fi
    sleep 0.005
  done
  if [[ -z $mapped ]]; then
    kill "$pid" 2>/dev/null || true
    echo "the window \"$title\" never appeared" >&2
    return 1
  fi
  sleep "$idle_s"
  local pss
  pss=$(pss_kib "$pid")
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v a="$mapped" -v b="$start" -v m="$pss" 'BEGIN {printf "%.3f %d\n", a - b, m}' 
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

app_t=() app_m=() bare_t=() bare_m=()
measure "BACnet Quarvel" "$app" >/dev/null   # warm the file cache for both
measure "Bare WebKit Window" "$work/bare_window" >/dev/null
for ((r = 1; r <= runs; r++)); do
  read -r t m < <(measure "BACnet Quarvel" "$app"); app_t+=("$t"); app_m+=("$m")
  read -r t m < <(measure "Bare WebKit Window" "$work/bare_window"); bare_t+=("$t"); bare_m+=("$m")
  echo "run $r: app ${app_t[-1]} s ${app_m[-1]} KiB, bare ${bare_t[-1]} s ${bare_m[-1]} KiB"
done

at=$(printf '%s\n' "${app_t[@]}" | median)
bt=$(printf '%s\n' "${bare_t[@]}" | median)
am=$(printf '%s\n' "${app_m[@]}" | median)
bm=$(printf '%s\n' "${bare_m[@]}" | median)
awk -v at="$at" -v bt="$bt" -v am="$am" -v bm="$bm" -v runs="$runs" 'BEGIN {
  printf "exec to mapped window (median of %d): application %.3f s, bare window %.3f s, difference %+.3f s (aim: within 0.3 s)\n", runs, at, bt, at - bt
  printf "PSS when idle, all processes (median of %d): application %.1f MiB, bare window %.1f MiB, ratio %.2f (aim: at most 1.3)\n", runs, am / 1024, bm / 1024, am / bm
}'
