#!/usr/bin/env bash
# Builds the application and starts it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

if ! bash scripts/install-deps.sh; then
  echo "The set-up of dependencies failed (see above), so nothing is built or started." >&2
  exit 1
fi
# The Node the set-up chose, for the build and the tests.
# shellcheck source=node-setup.sh
source scripts/node-setup.sh
use_project_node

jobs=$(nproc)
(( jobs > 8 )) && jobs=8
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bacnet-quarvel
exec build/app/shell/bacnet-quarvel "$@"
