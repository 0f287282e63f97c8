#!/usr/bin/env bash
# Runs a test in a network namespace of its own with only loopback up, so
# that what it binds (UDP 47808 above all, and its own fixed ports) cannot
# clash with another program on this machine, such as a BACnet tool that is
# open or a test running beside it, and nothing it sends leaves the machine.
#
#   in-netns.sh PROGRAM [ARG...]
#
# Listing a gtest program's tests binds nothing and runs where it is. Where
# no namespace can be made (neither as root nor in a user namespace), the
# test is skipped with exit code 77 and says why on standard output, in the
# form gtest's skip filter and CTest's SKIP_RETURN_CODE both recognise.
set -u

for arg in "$@"; do
  [[ $arg == --gtest_list_tests ]] && exec "$@"
done

inside='ip link set lo up || exit 78; exec "$@"'
why=""
for user in "" "--map-root-user"; do
  # shellcheck disable=SC2086
  if out=$(unshare --net $user -- sh -c "$inside" sh true 2>&1); then
    # The namespace holds only loopback: this process's own test cannot
    # reach, or be reached from, anything else.
    # shellcheck disable=SC2086
    exec unshare --net $user -- sh -c "$inside" sh "$@"
  fi
  why="${why:+$why; }unshare --net $user: ${out:-failed}"
done

echo "[  SKIPPED ] this test needs a network namespace of its own and none can be made here ($why)"
exit 77
