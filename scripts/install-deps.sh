#!/usr/bin/env bash
# Installs the Debian packages and npm modules the build and the tests need.
# Only what is missing is installed, so running it again is cheap.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=package-lock.sh
source "$here/scripts/package-lock.sh"
# shellcheck source=node-setup.sh
source "$here/scripts/node-setup.sh"

packages=(
  pkg-config cmake ninja-build g++
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev
  libcurl4-openssl-dev libsodium-dev minisign openssl
  xvfb xauth x11-utils xdotool imagemagick webkit2gtk-driver
  chromium tshark iproute2 nodejs npm
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node may come from outside Debian's packages; an existing node and npm are
# fine here (ensure_node below checks the version), and so is the project's own.
use_project_node
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ $p == nodejs || $p == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  # Another install may hold the locks now; apt waits on its own too (for a
  # lock taken again between our look and its start).
  wait_for_package_locks
  apt_wait=(-o "DPkg::Lock::Timeout=${QUARVEL_LOCK_WAIT_SECS:-1200}")
  echo "wireshark-common wireshark-common/install-setuid boolean false" | "${sudo_cmd[@]}" debconf-set-selections
  # apt-get update does not wait for the lists' lock: it is tried again after a wait.
  for try in 1 2 3; do
    if "${sudo_cmd[@]}" apt-get "${apt_wait[@]}" update; then break; fi
    if ((try == 3)); then
      echo "Set-up stopped: apt-get update failed three times (see above)." >&2
      exit 1
    fi
    wait_for_package_locks
  done
  wait_for_package_locks
  if ! "${sudo_cmd[@]}" apt-get "${apt_wait[@]}" install -y --no-install-recommends "${missing[@]}"; then
    echo "Set-up stopped: apt-get could not install ${missing[*]} (see above)." >&2
    exit 1
  fi
fi

# Debian 12's nodejs is too old for the front end: bring a newer one when so.
ensure_node

npm_ci() {
  local dir=$1
  [[ -f $dir/package-lock.json ]] || return 0
  # Reinstall only when the lock file changed since the last install.
  local stamp=$dir/node_modules/.lock-stamp
  if [[ -f $stamp ]] && cmp -s "$dir/package-lock.json" "$stamp"; then return 0; fi
  (cd "$dir" && npm ci --no-audit --no-fund)
  cp "$dir/package-lock.json" "$stamp"
}
npm_ci "$here/app/ui"
npm_ci "$here/tests/peer"

# What the build and the tests run, checked here so that a step that did not
# finish is named now rather than by a build error later.
absent=()
for tool in cmake ninja node npm; do command -v "$tool" >/dev/null || absent+=("$tool"); done
for tool in tsc vite; do [[ -x $here/app/ui/node_modules/.bin/$tool ]] || absent+=("app/ui: $tool"); done
if ((${#absent[@]})); then
  echo "Set-up stopped: still missing after the install: ${absent[*]}." >&2
  exit 1
fi
