#!/usr/bin/env bash
# Builds everything and runs every test under Wine (unit, engine, dialog and program tests).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bash "$here/scripts/build.sh"
cleanup() {
  # Nothing of the run may outlive it: screens and Wine servers of this build's prefixes.
  if [ -f "$build/wine/xvfb.pid" ]; then kill "$(cat "$build/wine/xvfb.pid")" 2>/dev/null || true; fi
  for p in "$build"/wine/*/; do
    [ -f "$p/system.reg" ] && WINEPREFIX="$p" runuser -u cfgtest -- wineserver -k 2>/dev/null || true
  done
}
trap cleanup EXIT
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
