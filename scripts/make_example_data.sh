#!/usr/bin/env bash
# Regenerates the bundled example data in examples/data/ with the project's own generators:
#   trajectory.txt/.meta  a 20-minute drive at 10 Hz estimated by a GNSS/INS (standard deviations and
#                         correlations, three data gaps, a 90 s GNSS outage from 346300 s to 346390 s);
#   reference.txt/.meta   its reference at 10 Hz, halfway between the estimated epochs;
#   run1.res, run1.red    the estimator's residuals and redundancy numbers of its position updates, one a
#                         second over the same 20 minutes, none during the outage.
# The generators are deterministic: with the same C++ standard library the files come out the same on every run.
#
# Usage: scripts/make_example_data.sh [BUILD_DIR]      (default build directory: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target generate_trajectory generate_residuals

"$build/tools/generate_trajectory" --epochs 12001 --rate 10 --reference-rate 10 --seed 1 --out examples/data
"$build/tools/generate_residuals" examples/data/run1.res examples/data/run1.red 3 1201 345600 1 346300 346390
