#!/usr/bin/env bash
# Installs everything the build, the tests (strace records an import for the power-cut test), the demo and
# the benchmark (nsis) need, from Debian's packages.
# Quick when everything is already there. Must run as root on a fresh machine.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# TinyXML always lives in the main build folder; other build folders use it from there.
build=$here/build

need_pkgs=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

for p in g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 \
         cmake make googletest xvfb xauth x11-apps imagemagick \
         dpkg-dev wine wine32:i386 osslsigncode openssl python3 util-linux \
         clang libclang-rt-14-dev nsis strace; do
  have "$p" || need_pkgs+=("$p")
done

if [ ${#need_pkgs[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "setup: missing packages (${need_pkgs[*]}); run this script as root" >&2
    exit 1
  fi
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need_pkgs[@]}" >/dev/null
fi

# The tests run Windows programs as an ordinary user (see scripts/wine-run).
if [ "$(id -u)" = 0 ] && ! id cfgtest >/dev/null 2>&1; then
  useradd --create-home --shell /bin/bash cfgtest
fi

# TinyXML comes from Debian's source package, fetched into the build tree with a
# private apt configuration so that the machine's own apt set-up stays untouched. Its
# source entries are the machine's own binary-package sources as deb-src entries, so the
# fetch goes through whatever mirror or proxy the machine is configured for.
tx="$build/_deps/tinyxml"
if [ ! -f "$tx/src/tinyxml.cpp" ]; then
  rm -rf "$tx/apt/sources"
  mkdir -p "$tx/apt/lists/partial" "$tx/apt/sources" "$tx/fetch"
  python3 "$here/scripts/debsrc.py" "$tx/apt/sources"
  aptopts=(-o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$tx/apt/sources"
           -o Dir::State::lists="$tx/apt/lists" -o Debug::NoLocking=1
           -o APT::Sandbox::User=root)
  apt-get "${aptopts[@]}" update -qq
  (cd "$tx/fetch" && apt-get "${aptopts[@]}" source -qq tinyxml >/dev/null)
  srcdir=$(find "$tx/fetch" -maxdepth 1 -mindepth 1 -type d -name 'tinyxml*' | head -n1)
  rm -rf "$tx/src" && mv "$srcdir" "$tx/src"
  rm -rf "$tx/fetch"
fi
echo "setup: ready"
