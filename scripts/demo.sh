#!/usr/bin/env bash
# The main job: builds both programs, then exports on the administrator's Wine machine and pushes the package
# to a small fleet of user machines in different states: a table of what each ended with, the changes on one,
# pictures.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
python3 "$here/demo/fleet.py" --build "$here/build" --source "$here" --wine-root "$here/build/wine/demo" \
  --pictures "$here/build/demo" "$@"
