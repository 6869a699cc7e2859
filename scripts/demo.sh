#!/usr/bin/env bash
# The main job: builds both programs, then runs the whole road on two Wine machines:
# export on the administrator's PC, silent import on a user's PC, a report, pictures.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
python3 "$here/demo/road.py" --build "$here/build" --source "$here" --wine-root "$here/build/wine/demo" \
  --pictures "$here/build/demo" "$@"
