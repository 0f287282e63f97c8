#!/usr/bin/env bash
# With no display at all the application ends at once with exit code 101 and
# one line on standard error.
#
#   no_display.sh BINARY
set -uo pipefail

binary=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT

env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$binary" 2>"$err" >/dev/null
code=$?
lines=$(wc -l <"$err")
failures=0
if [[ $code != 101 ]]; then echo "FAILED: exit code $code, expected 101"; failures=$((failures + 1)); fi
if [[ $lines != 1 ]]; then echo "FAILED: $lines lines on standard error, expected 1"; failures=$((failures + 1)); fi
if ! grep -q '^Failed to setup app: ' "$err"; then echo "FAILED: unexpected message"; failures=$((failures + 1)); fi
echo "--- standard error:"
cat "$err"

# A display that is named but cannot be opened is named in the message.
env -u WAYLAND_DISPLAY DISPLAY=:64999 timeout 30 "$binary" 2>"$err" >/dev/null
code=$?
if [[ $code != 101 ]]; then echo "FAILED: exit code $code with an unreachable display, expected 101"; failures=$((failures + 1)); fi
if ! grep -q '^Failed to setup app: cannot open display :64999$' "$err"; then
  echo "FAILED: the unreachable display is not named"; failures=$((failures + 1))
fi
echo "--- standard error:"
cat "$err"
echo "$((5 - failures)) passed, $failures failed"
((failures == 0))
