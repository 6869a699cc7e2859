#!/usr/bin/env bash
# Configures and builds everything (both programs and the tests) into build/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} -DTINYXML_SRC="$here/build/_deps/tinyxml/src" >/dev/null
cmake --build "$build" -j"$(nproc)"
