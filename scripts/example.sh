#!/usr/bin/env bash
# Sets up, builds pathscore and runs the bundled example in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target pathscore

cd examples
mkdir -p out
status=0
../build/pathscore pathscore_options.xml || status=$?
echo
echo "pathscore exited with code $status. Files written in examples/out/:"
ls -1 out
exit "$status"
