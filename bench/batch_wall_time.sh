#!/usr/bin/env bash
# Wall time of `pathscore batch` on this machine through GNU parallel: batches of RUNS runs of the
# EPOCHS-epoch case (a 10 Hz drive with its reference, LPH_ENU_HPR external assessment, every statistic
# and the difference records), with --jobs 1 and --jobs 2. Four generated drives are cycled through the
# runs, so that the input files stay few; every run writes its own outputs.
#
# Usage: bench/batch_wall_time.sh [EPOCHS] [RUNS...]      (default 100000 epochs, 8 and 32 runs)
set -euo pipefail
cd "$(dirname "$0")/.."

epochs=${1:-100000}
shift || true
runs_list=("$@")
[ ${#runs_list[@]} -gt 0 ] || runs_list=(8 32)

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPATHSCORE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target pathscore generate_trajectory >/dev/null
exe="$(pwd)/$build/pathscore"

work="$build/batch_wall_time"
rm -rf "$work" && mkdir -p "$work"
cp examples/batch/drive.xml.in "$work/"
for seed in 1 2 3 4; do
  mkdir -p "$work/drives/s$seed"
  "$build/tools/generate_trajectory" --epochs "$epochs" --rate 10 --out "$work/drives/s$seed" --seed "$seed" >/dev/null
done
sync

cd "$work"
echo "pathscore batch, $epochs epochs a run, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for runs in "${runs_list[@]}"; do
  {
    echo "name,template,trajectory,reference"
    for i in $(seq 1 "$runs"); do
      s=$(( (i - 1) % 4 + 1 ))
      echo "r$i,drive.xml.in,drives/s$s/trajectory,drives/s$s/reference"
    done
  } > "manifest_$runs.csv"
  for jobs in 1 2; do
    rm -rf out
    start=$(date +%s.%N)
    "$exe" batch "manifest_$runs.csv" --jobs "$jobs" --out out >/dev/null || { echo "batch failed"; exit 1; }
    end=$(date +%s.%N)
    awk -v r="$runs" -v j="$jobs" -v s="$start" -v e="$end" \
      'BEGIN { printf "  %2d runs, --jobs %d: %7.2f s  (%.2f s a run)\n", r, j, e - s, (e - s) / r }'
  done
done
rm -rf out
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
