#!/usr/bin/env bash
# Sets up, builds pathscore and runs the bundled example in examples/: a 20-minute drive at 10 Hz assessed
# against its reference (examples/data/, made by scripts/make_example_data.sh). The outputs go to
# examples/out/.
#
# Usage: scripts/example.sh [BUILD_DIR]      (default build directory: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/setup.sh

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target pathscore
exe="$(cd "$build" && pwd)/pathscore"

cd examples
mkdir -p out
# Files older than this marker were written by an earlier run.
marker=$(mktemp)
trap 'rm -f "$marker"' EXIT
sleep 1
status=0
"$exe" pathscore_options.xml || status=$?

echo
echo "pathscore exited with code $status. Files written in examples/out/:"
find out -maxdepth 1 -type f -newer "$marker" -printf '  %f\n' | sort
if [ "$status" -eq 0 ]; then
  echo
  echo "Headline figures: examples/out/example_SUMMARY.txt (CEP, R95, vertical 95 %, covariance consistency,"
  echo "requirements), examples/out/example_COMPARER_REPORT.txt (comparison with the reference) and"
  echo "examples/out/example_REPORT.txt (the trajectory on its own)."
  echo
  echo "The page of the run, with its figures: examples/out/example_REPORT.html (open it in a browser)."
  echo
  echo "To draw the figures (JPEG images named *.jpg, written beside the scripts), run gnuplot from examples/,"
  echo "where the scripts' paths start:"
  echo "  cd examples"
  for script in out/*_PLOT.plt; do
    [ -f "$script" ] && [ "$script" -nt "$marker" ] && echo "  gnuplot $script"
  done
fi
exit "$status"
