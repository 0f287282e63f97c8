# Sourced by install-deps.sh: waits while another program installs packages.
# apt and dpkg hold locks on these files while they run (an unattended
# upgrade, a second install); apt-get run meanwhile fails at once with
# "Could not get lock". The kernel lists every held lock in /proc/locks by
# the locked file's inode, which anyone may read, so the wait needs neither
# root nor a tool of its own.

# The lock files of dpkg and apt; QUARVEL_PACKAGE_LOCKS replaces the list (for tests).
read -r -a package_locks <<<"${QUARVEL_PACKAGE_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock}"

# Prints the process id holding a lock on file $1; nothing when none does.
lock_holder() {
  local file=$1 inode
  [[ -e $file ]] || return 0
  inode=$(stat -c %i "$file") || return 0
  # Lines read "1: POSIX  ADVISORY  WRITE 1234 08:01:131090 0 EOF" (a waiter's
  # has "->" after the number); the field before MAJ:MIN:INODE is the holder.
  awk -v inode="$inode" '{
    for (i = 2; i <= NF; i++) {
      if ($i ~ /^[0-9a-f]+:[0-9a-f]+:[0-9]+$/) {
        split($i, p, ":")
        if (p[3] == inode && $2 != "->") { print $(i - 1); exit }
      }
    }
  }' /proc/locks 2>/dev/null
}

# Waits until no package lock is held, at most QUARVEL_LOCK_WAIT_SECS seconds
# (20 minutes unless set), saying once what it waits for and then every
# minute how long it has waited. Fails with a line of its own at the bound.
wait_for_package_locks() {
  local bound=${QUARVEL_LOCK_WAIT_SECS:-1200} waited=0 said=0 file pid held
  while :; do
    held=""
    for file in "${package_locks[@]}"; do
      pid=$(lock_holder "$file")
      if [[ -n $pid ]]; then held="$file (held by process $pid)"; break; fi
    done
    [[ -z $held ]] && return 0
    if ((waited >= bound)); then
      echo "Set-up stopped: another package installation still holds $held after ${waited} s." >&2
      echo "Run scripts/install-deps.sh again once it has finished." >&2
      return 1
    fi
    if ((said == 0)); then
      echo "Waiting for another package installation to finish: $held; at most ${bound} s."
      said=1
    elif ((waited % 60 == 0)); then
      echo "Still waiting for $held (${waited} s of ${bound} s)."
    fi
    sleep 1
    waited=$((waited + 1))
  done
}
