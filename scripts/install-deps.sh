#!/usr/bin/env bash
# Installs the Debian packages and npm modules the build and the tests need.
# Only what is missing is installed, so running it again is cheap.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  pkg-config cmake ninja-build g++ clang libclang-rt-14-dev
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
# Node may come from outside Debian's packages; an existing node and npm are fine.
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
  echo "wireshark-common wireshark-common/install-setuid boolean false" | "${sudo_cmd[@]}" debconf-set-selections
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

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
