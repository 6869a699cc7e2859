#!/usr/bin/env bash
# Builds everything, then writes, checks and unpacks a plain and a self-running package under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
export CFG_WINE_ROOT="$here/build/wine/demo"
status=0
"$here/scripts/wine-run" "$here/build/demo/pkgdemo.exe" || status=$?
# Nothing of the run may outlive it: the prefix's Wine server and the screen.
WINEPREFIX="$CFG_WINE_ROOT/default" "$here/scripts/wine-run" --cmd wineserver -k 2>/dev/null || true
if [ -f "$CFG_WINE_ROOT/xvfb.pid" ]; then kill "$(cat "$CFG_WINE_ROOT/xvfb.pid")" 2>/dev/null || true; fi
exit $status
