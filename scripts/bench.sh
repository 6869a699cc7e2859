#!/usr/bin/env bash
# The benchmark (not a test): builds everything, then measures the export and the silent import
# of a large installation against Wine's xcopy of the same settings tree, the programs' peak
# memory (also with a 1 GiB file), the configuration merge and a 1 MB settings file. Prints a
# table of ratios and targets and writes it to <build>/bench/results.md. Takes a few minutes.
#   bash scripts/bench.sh [--repetitions N] [--small] [--keep]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bash "$here/scripts/build.sh"
python3 "$here/bench/runbench.py" --build "$build" --source "$here" --wine-root "$build/wine/bench" "$@"
