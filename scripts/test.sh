#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (with the desktop
# shell, the front end and its browser tests) and a second build of the
# library and back end under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

if ! bash scripts/install-deps.sh; then
  echo "The set-up of dependencies failed (see above), so nothing is built or tested." >&2
  exit 1
fi

jobs=$(nproc)
(( jobs > 8 )) && jobs=8

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUARVEL_SANITIZE=ON -DQUARVEL_GUI=OFF -DQUARVEL_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 300

echo "All tests passed."
