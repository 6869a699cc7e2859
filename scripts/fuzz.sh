#!/usr/bin/env bash
# Builds the host fuzzers (clang, libFuzzer, address and undefined-behaviour sanitizers) and
# runs each for a bounded time on a scratch copy of its seed corpus.
#   scripts/fuzz.sh [SECONDS] [--merge] [TARGET...]
# SECONDS is each target's time (default 60). With --merge, inputs that add coverage are
# merged into fuzz/corpus/<target>/ (minimised, so the corpus stays small). Inputs that
# crash or fail a property are kept in build-fuzz-host/findings/<target>/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$here/build-fuzz-host}
seconds=60
merge=0
targets=()
for arg in "$@"; do
  case "$arg" in
    --merge) merge=1 ;;
    ''|*[!0-9]*) targets+=("$arg") ;;
    *) seconds=$arg ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(scriptline scriptfile tokenize foldertext package)

bash "$here/scripts/setup.sh" >/dev/null
CC=clang CXX=clang++ cmake -S "$here/fuzz" -B "$build" -DFUZZ_ENGINE=libfuzzer >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

status=0
for t in "${targets[@]}"; do
  seeds=$here/fuzz/corpus/$t
  [ -d "$seeds" ] || { echo "fuzz: no target $t" >&2; exit 2; }
  work=$build/work/$t
  findings=$build/findings/$t
  rm -rf "$work" && mkdir -p "$work" "$findings"
  cp "$seeds"/* "$work"/ 2>/dev/null || true
  echo "fuzz: $t for ${seconds}s"
  if ! (cd "$findings" && "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
          -max_len=4096 -print_final_stats=1 "$work" >"$build/$t.log" 2>&1); then
    status=1
    echo "fuzz: $t FAILED; input(s) in $findings, log in $build/$t.log" >&2
    grep -E "ERROR|property failed|SUMMARY|runtime error" "$build/$t.log" | head -5 >&2 || true
  else
    grep -E "stat::number_of_executed_units|cov:" "$build/$t.log" | tail -2 || true
  fi
  if [ "$merge" = 1 ]; then
    "$build/fuzz_$t" -merge=1 -max_len=4096 "$seeds" "$work" >"$build/$t.merge.log" 2>&1
    echo "fuzz: $t corpus now $(ls "$seeds" | wc -l) files, $(du -cb "$seeds"/* | tail -1 | cut -f1) bytes"
  fi
done
exit $status
