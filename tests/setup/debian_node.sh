#!/usr/bin/env bash
# The set-up on a stock Debian 12, whose only Node is Debian's own (nodejs 18,
# npm 9): Debian's nodejs, libnode and npm packages are fetched with
# `apt-get download` and unpacked into a temporary folder, a PATH is made on
# which that Node is the only one, and a copy of the set-up (scripts/) with the
# front end (app/ui, without node_modules) and the peer tests' package files
# runs install-deps.sh there: it must find Node 18 too old, bring the project's
# own Node, and install the front end with it. The front end is then built and
# its unit tests run with the Node the set-up chose, as run.sh and test.sh do.
# Everything it makes is removed at the end. It skips (exit 77) only when apt
# cannot download the packages.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d /tmp/quarvel-debian-node.XXXXXX)
# Debian's libnode loads a few of its JavaScript modules from this fixed path
# (acorn, cjs-module-lexer, undici); it is made to point into $work while the
# check runs when the machine has no such folder.
share=/usr/share/nodejs
linked=0
cleanup() {
  if ((linked)) && [[ -L $share && $(readlink "$share") == "$work"/* ]]; then rm -f "$share"; fi
  rm -rf "$work"
}
trap cleanup EXIT

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

# Debian's own versions, whatever else the machine's sources offer.
debian_version() {
  apt-cache madison "$1" 2>/dev/null | awk -F' *\\| *' -v want="$2" '$2 ~ want && $3 ~ /debian/ { print $2 }' |
    sort -V | tail -n 1
}
node_version=$(debian_version nodejs '^18\.')
npm_version=$(debian_version npm '^9\.')
if [[ -z $node_version || -z $npm_version ]] && [[ $(id -u) -eq 0 ]]; then
  apt-get update -qq >/dev/null 2>&1 || true
  node_version=$(debian_version nodejs '^18\.')
  npm_version=$(debian_version npm '^9\.')
fi
[[ -n $node_version && -n $npm_version ]] || skip "apt knows no Debian nodejs 18 or npm 9 to download"

# npm's own modules come as Debian packages of their own (node-*, some with
# libjs-* beside them).
echo "[${SECONDS}s] Fetching Debian's nodejs $node_version and npm $npm_version."
mapfile -t modules < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances "npm=$npm_version" 2>/dev/null |
  grep -E '^(node|libjs)-' | sort -u)
mkdir "$work/debs"
chmod 755 "$work" && chmod 777 "$work/debs"  # apt's download user writes there
if ! (cd "$work/debs" && apt-get download -qq "nodejs=$node_version" "libnode108=$node_version" \
        "npm=$npm_version" "${modules[@]}" >"$work/download.log" 2>&1); then
  tail -n 5 "$work/download.log"
  skip "apt-get download could not fetch Debian's nodejs $node_version and npm $npm_version"
fi
root=$work/root
mkdir "$root"
find "$work/debs" -name '*.deb' -print0 | xargs -0 -P 4 -I{} dpkg-deb -x {} "$root"

if [[ ! -e $share && ! -L $share ]] || [[ -L $share && $(readlink "$share") == /tmp/quarvel-debian-node.* ]]; then
  # A link left by a check that was killed is taken over.
  ln -sfn "$root$share" "$share" 2>/dev/null || fail "cannot make $share for Debian's libnode"
  linked=1
elif [[ ! -f $share/cjs-module-lexer/lexer.js ]]; then
  fail "$share exists but lacks what Debian's libnode loads from it"
fi

# Debian's Node and npm as the machine's node and npm would be; no other Node on PATH.
old=$work/debian-node/bin
mkdir -p "$old" "$work/system-bin"
cat >"$old/node" <<EOF
#!/bin/sh
export LD_LIBRARY_PATH="$root/usr/lib/x86_64-linux-gnu\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}"
export NODE_PATH="$root/usr/share/nodejs:$root/usr/lib/nodejs"
exec "$root/usr/bin/node" "\$@"
EOF
printf '#!/bin/sh\nexec "%s/node" "%s/usr/share/nodejs/npm/bin/npm-cli.js" "$@"\n' "$old" "$root" >"$old/npm"
printf '#!/bin/sh\nexec "%s/node" "%s/usr/share/nodejs/npm/bin/npx-cli.js" "$@"\n' "$old" "$root" >"$old/npx"
chmod +x "$old/node" "$old/npm" "$old/npx"
for dir in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin; do
  [[ -d $dir ]] || continue
  for tool in "$dir"/*; do
    case ${tool##*/} in node | nodejs | npm | npx | corepack) continue ;; esac
    ln -sfn "$tool" "$work/system-bin/${tool##*/}"
  done
done
export PATH="$old:$work/system-bin"
[[ $(type -ap node) == "$old/node" ]] || fail "another Node is on PATH: $(type -ap node | tr '\n' ' ')"
found=$(node --version) || fail "Debian's Node does not start"
[[ $found == v18.* ]] || fail "Debian's Node says $found"
echo "Debian's Node $found and npm $(npm --version) are the only Node on PATH."

# The tree as a fresh clone has it (the front end's tests read the back end's sources too).
tree=$work/tree
mkdir "$tree"
tar -C "$here" --exclude=./.git --exclude='./build*' --exclude=./.tools --exclude=node_modules \
  --exclude=./app/ui/dist -cf - . | tar -C "$tree" -xf -

echo "[${SECONDS}s] The set-up, in a copy of the tree:"
bash "$tree/scripts/install-deps.sh" | tee "$work/setup.log"
grep -qx "Node ${found#v} is too old for the front end (needs 20.19+); using Node .* from the npm registry in $tree/.tools/node." \
  "$work/setup.log" || fail "the set-up did not say it brings a newer Node"
# shellcheck source=../../scripts/node-setup.sh
source "$tree/scripts/node-setup.sh"
use_project_node
[[ $(command -v node) == "$tree/.tools/node/bin/node" ]] || fail "the project's own Node is not first on PATH"
[[ -d $tree/tests/peer/node_modules/@bacnet-js/client ]] || fail "the peer tests' modules are not installed"

# Run again: nothing to install, the same Node chosen.
bash "$tree/scripts/install-deps.sh" >"$work/again.log"
grep -qx "Node: using Node .* from the npm registry in $tree/.tools/node." "$work/again.log" ||
  fail "a second set-up did not take the Node it brought: $(cat "$work/again.log")"

cd "$tree/app/ui"
echo "[${SECONDS}s] The front end's build and unit tests with $(node --version)."
npm run --silent build -- --outDir "$work/dist" --logLevel warn || fail "the front end does not build with $(node --version)"
[[ -f $work/dist/index.html ]] || fail "the front end's build wrote no index.html"
npm test --silent || fail "the front end's unit tests fail with $(node --version)"
echo "[${SECONDS}s] With Debian 12's Node $found as the only Node, the set-up brought Node $(node --version), and the front end built and passed its unit tests."
