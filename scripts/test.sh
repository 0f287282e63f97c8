#!/usr/bin/env bash
# Builds everything and runs every test: the set-up with Debian 12's own Node,
# the normal build (with the desktop shell, the front end and its browser
# tests) and a second build of the library and back end under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

if ! bash scripts/install-deps.sh; then
  echo "The set-up of dependencies failed (see above), so nothing is built or tested." >&2
  exit 1
fi
# The Node the set-up chose, for the build and the tests.
# shellcheck source=node-setup.sh
source scripts/node-setup.sh
use_project_node

jobs=$(nproc)
(( jobs > 8 )) && jobs=8

# The set-up on a stock Debian 12, whose only Node is Debian's own (18): the
# front end built and its unit tests run with the Node the set-up brings. The
# ctest below does the same with the Node this machine has (ui_vitest).
status=0
bash tests/setup/debian_node.sh || status=$?
if ((status == 77)); then
  echo "The set-up check with Debian 12's Node was skipped (see above)."
elif ((status != 0)); then
  echo "The set-up check with Debian 12's Node failed (see above)." >&2
  exit 1
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUARVEL_SANITIZE=ON -DQUARVEL_GUI=OFF -DQUARVEL_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 300

echo "All tests passed."
