#!/usr/bin/env bash
# Runs the bundled example (scripts/example.sh) and a batch of eight generated drives, and takes screenshots
# of their pages with headless Chromium: docs/example_report.png (examples/out/example_REPORT.html) and
# docs/fleet_report.png (the batch's FLEET_REPORT.html), shown in the README and the user guide.
#
# Usage: scripts/screenshot.sh [BUILD_DIR]      (default build directory: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/example.sh "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target generate_trajectory >/dev/null
exe="$(cd "$build" && pwd)/pathscore"
generator="$(cd "$build" && pwd)/tools/generate_trajectory"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p docs

# shot PAGE IMAGE WIDTH HEIGHT: the first WIDTH x HEIGHT pixels of the page.
shot() {
  timeout 60 chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$scratch/profile" \
    --hide-scrollbars --window-size="$3,$4" --virtual-time-budget=5000 \
    --screenshot="$(pwd)/$2" "file://$1" 2>/dev/null
  echo "$2: screenshot of $1"
}

# The first screen and a half of the example's page: the files, the summary, the warnings and the first figures.
shot "$(pwd)/examples/out/example_REPORT.html" docs/example_report.png 1100 2200

# A fleet of eight drives made by the generator, each assessed with examples/batch/drive.xml.in.
fleet="$scratch/fleet"
mkdir -p "$fleet"
cp examples/batch/drive.xml.in "$fleet/"
echo "name,template,trajectory,reference" >"$fleet/manifest.csv"
for i in 1 2 3 4 5 6 7 8; do
  mkdir -p "$fleet/drives/drive$i"
  "$generator" --epochs 6000 --rate 10 --seed "$i" --out "$fleet/drives/drive$i" >/dev/null
  echo "drive$i,drive.xml.in,drives/drive$i/trajectory,drives/drive$i/reference" >>"$fleet/manifest.csv"
done
(cd "$fleet" && "$exe" batch manifest.csv --jobs 2 --out runs >/dev/null) || true
shot "$fleet/runs/FLEET_REPORT.html" docs/fleet_report.png 1280 2300
