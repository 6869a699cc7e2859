#!/usr/bin/env bash
# Builds everything and runs every test under Wine (unit, engine, dialog and program tests).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bash "$here/scripts/build.sh"
# Nothing of the run may outlive it. wine-run keeps one screen per wine root and records it
# there: the unit tests' in build/wine, each program test's in a folder of its own below it,
# which only that test's script reads, and only if it gets to its end (not when it is killed
# on a timeout). So the run names itself to every process it starts, and its clean-up ends
# each screen and Wine server that carries the name.
export CFG_RUN_ID="test-$$-$(date +%s%N)"
cleanup() { bash "$here/scripts/wine-cleanup" "$CFG_RUN_ID"; }
trap cleanup EXIT
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
