#!/usr/bin/env bash
# Runs the bundled example (scripts/example.sh) and takes a screenshot of its page,
# examples/out/example_REPORT.html, with headless Chromium: docs/example_report.png, shown in the README.
#
# Usage: scripts/screenshot.sh [BUILD_DIR]      (default build directory: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/example.sh "$build" >/dev/null

page="$(pwd)/examples/out/example_REPORT.html"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
mkdir -p docs
# The first screen and a half of the page: the files, the summary, the warnings and the first figures.
timeout 60 chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$profile" \
  --hide-scrollbars --window-size=1100,2200 --virtual-time-budget=5000 \
  --screenshot="$(pwd)/docs/example_report.png" "file://$page" 2>/dev/null
echo "docs/example_report.png: screenshot of $page"
