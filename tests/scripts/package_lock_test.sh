#!/usr/bin/env bash
# The set-up's wait for another package installation (scripts/package-lock.sh)
# on lock files of its own: a lock taken with flock(2), as some tools do, and
# one taken with fcntl(2), as dpkg and apt do; released in time, held past
# the bound, and none at all. Every wait here is bounded by a few seconds.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
holders=()
cleanup() {
  for p in "${holders[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then echo "ok - $name"; else echo "not ok - $name"; failures=$((failures + 1)); fi
}

# Runs the wait with the given locks and bound; its output goes to $work/out, its status to $work/rc.
run_wait() {
  local bound=$1; shift
  ( QUARVEL_PACKAGE_LOCKS="$*" QUARVEL_LOCK_WAIT_SECS=$bound
    source "$here/scripts/package-lock.sh"
    wait_for_package_locks ) >"$work/out" 2>&1 && echo 0 >"$work/rc" || echo $? >"$work/rc"
}

# Holds a lock on $1 for $2 seconds, in the background, by `how` (flock or fcntl);
# returns once the lock is taken.
hold() {
  local file=$1 secs=$2 how=$3
  : >"$file"
  if [[ $how == flock ]]; then
    flock "$file" sleep "$secs" &
  else
    python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "w"); fcntl.lockf(f, fcntl.LOCK_EX); time.sleep(float(sys.argv[2]))' "$file" "$secs" &
  fi
  holders+=($!)
  for _ in $(seq 50); do
    grep -q ":$(stat -c %i "$file") " /proc/locks && return 0
    sleep 0.1
  done
  echo "the lock on $file was never taken" >&2
  return 1
}

kinds=(flock)
if command -v python3 >/dev/null; then kinds+=(fcntl); else echo "# fcntl locks skipped: python3 is not installed"; fi

for how in "${kinds[@]}"; do
  # Released after 2 s: the wait ends, having said what it waited for.
  hold "$work/lock-$how" 2 "$how"
  start=$SECONDS
  run_wait 20 "$work/none" "$work/lock-$how"
  check "$how: waits for a lock released in time" test "$(cat "$work/rc")" = 0
  check "$how: says what it waits for" grep -q "^Waiting for another package installation to finish: $work/lock-$how (held by process [0-9]*); at most 20 s.$" "$work/out"
  check "$how: ends once the lock is free" test $((SECONDS - start)) -lt 15

  # Held past a bound of 1 s: it stops with its own line.
  hold "$work/long-$how" 10 "$how"
  run_wait 1 "$work/long-$how"
  check "$how: stops at the bound" test "$(cat "$work/rc")" = 1
  check "$how: says why it stopped" grep -q "^Set-up stopped: another package installation still holds $work/long-$how (held by process [0-9]*) after 1 s.$" "$work/out"
done

# No lock held, and a lock file that does not exist: no wait, no word.
: >"$work/free"
run_wait 5 "$work/free" "$work/absent"
check "no lock: no wait" test "$(cat "$work/rc")" = 0
check "no lock: says nothing" test ! -s "$work/out"

echo "$(( ${#kinds[@]} * 5 + 2 - failures )) passed, $failures failed"
((failures == 0))
