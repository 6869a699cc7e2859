#!/usr/bin/env bash
# The benchmark (not a test): builds everything, then measures the export and the silent import
# of a large installation against Wine's xcopy of the same settings tree, the silent import against an
# uncompressed NSIS installer of the same files at four sizes (fresh and over the installed tree), the
# programs' peak memory (also with a 1 GiB file), the configuration merge and a 1 MB settings file.
# Prints tables of ratios and targets and writes them to <build>/bench/results.md. Five to six
# minutes on two cores, after the build.
#   bash scripts/bench.sh [--repetitions N] [--random-contents] [--small] [--keep]
#   BENCH_ROUNDS=N bash scripts/bench.sh     (N rounds at every size, as --repetitions N)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bash "$here/scripts/build.sh"
python3 "$here/bench/runbench.py" --build "$build" --source "$here" --wine-root "$build/wine/bench" "$@"
