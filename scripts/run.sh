#!/usr/bin/env bash
# Builds the application and starts it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

bash scripts/install-deps.sh

jobs=$(nproc)
(( jobs > 8 )) && jobs=8
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target bacnet-quarvel
exec build/app/shell/bacnet-quarvel "$@"
