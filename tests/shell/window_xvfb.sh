#!/usr/bin/env bash
# The application under Xvfb: its window is titled "BACnet Quarvel" at
# 1280 x 820, cannot be made smaller than 960 x 640 but can grow, the page
# renders (a screenshot that is not one flat colour), and SIGTERM ends it
# cleanly with exit code 0.
#
#   window_xvfb.sh BINARY ARTIFACT_DIR
set -uo pipefail

binary=$1
artifacts=$2
mkdir -p "$artifacts"
work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
passes=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
    passes=$((passes + 1))
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

# Xvfb picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

HOME=$work "$binary" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

window=
for _ in $(seq 300); do
  window=$(xdotool search --name '^BACnet Quarvel$' 2>/dev/null | while read -r id; do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && echo "$id" && break
  done)
  [[ -n $window ]] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n $window ]] || { echo "no window appeared"; cat "$work/app.err"; exit 1; }

size_of() { xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
wait_size() {  # wait_size EXPECTED: the window system settles a resize asynchronously
  for _ in $(seq 50); do [[ $(size_of) == "$1" ]] && return 0; sleep 0.1; done
  echo "  size is $(size_of), expected $1"
  return 1
}

check "title is BACnet Quarvel" test "$(xdotool getwindowname "$window")" = "BACnet Quarvel"
check "opens at 1280x820" wait_size 1280x820

# Wait for the page to render: the side panel paints its card colour, dark or
# light as the system prefers (a page not yet drawn is plain white).
rendered=0
for _ in $(seq 100); do
  import -window root "$work/shot.png" 2>/dev/null
  colour=$(convert "$work/shot.png" -crop 1x1+5+780 -format '%[hex:u.p{0,0}]' info: 2>/dev/null)
  if [[ ${colour:0:6} == 111113 || ${colour:0:6} == F9FAFB ]]; then rendered=1; break; fi
  sleep 0.2
done
sleep 0.5
import -window root "$work/shot.png"
cp "$work/shot.png" "$artifacts/main-window.png"
colours=$(convert "$work/shot.png" -crop 1280x820+0+0 +repage -format '%k' info:)
check "page background painted" test "$rendered" = 1
check "page is not one flat colour ($colours colours)" test "$colours" -gt 20

xdotool windowsize "$window" 500 400
check "cannot be made smaller than 960x640" wait_size 960x640
xdotool windowsize "$window" 1400 900
check "can be made larger (1400x900)" wait_size 1400x900

kill -TERM "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
wait "$app_pid"
code=$?
app_pid=
check "SIGTERM ends the application with exit code 0" test "$code" = 0
if [[ -s $work/app.err ]]; then
  echo "--- standard error of the application:"
  cat "$work/app.err"
fi

echo "$passes passed, $failures failed"
((failures == 0))
