#!/usr/bin/env bash
# Takes a PNG of the screen that scripts/wine-run started for a wine root.
#   scripts/screenshot.sh <wine root> <out.png>
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <wine root> <out.png>" >&2
  exit 2
fi
root=$1
out=$2
if [ ! -s "$root/xvfb.display" ]; then
  echo "screenshot: no screen has been started for $root" >&2
  exit 1
fi
display=:$(tr -d '[:space:]' < "$root/xvfb.display")
xwd -root -silent -display "$display" | convert xwd:- "$out"
