#!/bin/bash
# Discovery inside two network namespaces made for this run and deleted after
# it, whatever happens: the discovering side and the devices' side, joined by
# a veth pair, with a default route each so that 255.255.255.255 leaves over
# the pair too. Nothing is ever sent on this machine's own interfaces.
#
# usage: discovery_netns.sh PROGRAM RESPONDER_PROGRAM [ARGUMENTS...]
# PROGRAM (the test, or the burst benchmark) runs in the discovering
# namespace with ARGUMENTS.
# Exits 77 (skipped) when network namespaces cannot be created.
set -u

probe=$1
responder=$2
shift 2
program_args=("$@")

skip() {
  echo "SKIP: $*"
  exit 77
}

[ "$(id -u)" -eq 0 ] || skip "creating network namespaces needs root (CI runs this as root)"
command -v ip >/dev/null 2>&1 || skip "ip (iproute2) is not installed"

prefix=quarvel-disc
# Namespaces left by an earlier run that was killed before it could clean up:
# their names carry the pid of the run that made them.
for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^$prefix-[0-9]*-"); do
  owner=${ns#"$prefix"-}
  owner=${owner%%-*}
  if ! kill -0 "$owner" 2>/dev/null; then ip netns del "$ns" 2>/dev/null; fi
done

tag=$$-$(printf '%04x' $RANDOM)
ns_disc=$prefix-$tag-d
ns_peer=$prefix-$tag-p
# Interface names are at most 15 characters.
short=$(printf '%x%04x' $$ $RANDOM | tail -c 10)
veth_disc=qd$short
veth_peer=qp$short

cleanup() {
  for ns in "$ns_disc" "$ns_peer"; do
    if ip netns list 2>/dev/null | awk '{print $1}' | grep -qx "$ns"; then
      # Only programs this run started live in these namespaces.
      for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
      ip netns del "$ns" 2>/dev/null
    fi
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

ip netns add "$ns_disc" 2>/dev/null || skip "cannot create a network namespace here"
run() {
  "$@" || { echo "FAILED: $*" >&2; exit 1; }
}
run ip netns add "$ns_peer"
run ip link add "$veth_disc" netns "$ns_disc" type veth peer name "$veth_peer" netns "$ns_peer"
run ip -n "$ns_disc" addr add 10.213.0.1/24 dev "$veth_disc"
run ip -n "$ns_peer" addr add 10.213.0.2/24 dev "$veth_peer"
for pair in "$ns_disc $veth_disc" "$ns_peer $veth_peer"; do
  set -- $pair
  run ip -n "$1" link set lo up
  run ip -n "$1" link set "$2" up
  run ip -n "$1" route add default dev "$2"
done

# Both ends up before the first datagram (bounded wait).
for _ in $(seq 50); do
  if ip -n "$ns_disc" link show "$veth_disc" | grep -q 'state UP' &&
     ip -n "$ns_peer" link show "$veth_peer" | grep -q 'state UP'; then
    break
  fi
  sleep 0.1
done

timeout -k 5 170 ip netns exec "$ns_disc" env \
  QUARVEL_NETNS_SELF="$ns_disc" QUARVEL_NETNS_PEER="$ns_peer" QUARVEL_DISCOVERY_RESPONDER="$responder" \
  "$probe" "${program_args[@]}"
