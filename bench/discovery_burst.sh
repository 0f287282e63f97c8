#!/bin/bash
# The 10 000-device I-Am burst, three runs, in two network namespaces made
# for it and deleted after it (the discovery namespace tests' own script).
# Needs root to make the namespaces; otherwise it says so and exits 77.
#
# usage: bench/discovery_burst.sh [BUILD_DIR [COUNT [RUNS]]]
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
shift || true
bench=$build/bench/bench_discovery_burst
responder=$build/tests/discovery-responder
for p in "$bench" "$responder"; do
  [ -x "$p" ] || { echo "missing $p: build the benchmarks and the tests first" >&2; exit 1; }
done
exec bash "$here/tests/discovery/netns/discovery_netns.sh" "$bench" "$responder" "$@"
