#!/usr/bin/env bash
# Times a full NED_NED_HPR external assessment (normalized differences H and G, availability test, every
# record file, text output) of a generated drive, beside merely parsing the same two files with
# std::from_chars, three times each (the best of each is compared). With --profile, also shows where the
# time goes (perf, when the machine has it). With --html, the run also draws its figures and writes its
# page (html_report_ON), and gnuplot's share is timed apart by running the figures' script once more.
#
# Usage: bench/full_assessment.sh [EPOCHS] [--profile] [--html]      (default 1000000 epochs at 10 Hz)
set -euo pipefail
cd "$(dirname "$0")/.."

epochs=1000000
profile=no
html=NO
for arg in "$@"; do
  case "$arg" in
    --profile) profile=yes ;;
    --html) html=YES ;;
    *) epochs="$arg" ;;
  esac
done

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPATHSCORE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target pathscore generate_trajectory parse_only >/dev/null

work="$build/full_assessment"
rm -rf "$work" && mkdir -p "$work/data" "$work/out"
"$build/tools/generate_trajectory" --epochs "$epochs" --rate 10 --out "$work/data" --seed 7 >/dev/null

source bench/bench_case.sh
read -r X Y Z < <(bench_origin "$work/data/reference.txt")
bench_options "$X" "$Y" "$Z" "$html" > "$work/options.xml"

exe="$(pwd)/$build/pathscore"
cd "$work"
# The generated files go to disk first, so that their write-back does not fall into the timings.
sync

# Parsing and the full run, side by side, three times each; the best of each is compared (the
# least disturbed by the rest of the machine), and every run is shown.
best_parse=""
best_full=""
for round in 1 2 3; do
  parse_line=$(../bench/parse_only data/trajectory.txt data/reference.txt)
  parse=$(echo "$parse_line" | sed -E 's/.* in ([0-9.]+) s.*/\1/')
  rm -rf out && mkdir out
  start=$(date +%s.%N)
  "$exe" options.xml >/dev/null
  end=$(date +%s.%N)
  grep -q "<status> SUCCESS </status>\|<status> WARN </status>" out/Pathscore.err || { echo "run failed:"; cat out/Pathscore.err; exit 1; }
  full=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
  echo "round $round: parse-only $parse s, full assessment $full s"
  best_parse=$(awk -v a="$best_parse" -v b="$parse" 'BEGIN { print (a == "" || b < a) ? b : a }')
  best_full=$(awk -v a="$best_full" -v b="$full" 'BEGIN { print (a == "" || b < a) ? b : a }')
done

echo "parse_only: $(echo "$parse_line" | sed -E 's/ in [0-9.]+ s/ in '"$best_parse"' s (best)/; s/^parse_only: //')"
awk -v n="$epochs" -v full="$best_full" -v p="$best_parse" 'BEGIN {
  printf "full assessment (best): %d epochs in %.3f s = %.0f epochs/s\n", n, full, n / full
  printf "ratio full / parse-only: %.2f\n", full / p
}'
ls -l out | awk 'NR > 1 {printf "  %12d  %s\n", $5, $9}'

if [ "$html" = YES ]; then
  start=$(date +%s.%N)
  (cd out && gnuplot bench_REPORT_FIGURES.plt)
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "gnuplot alone on the figures script: %.3f s\n", e - s }'
fi

if [ "$profile" = yes ] && command -v perf >/dev/null; then
  perf record -q -e cpu-clock -g -o perf.data "$exe" options.xml >/dev/null 2>&1
  perf report -i perf.data --no-children --percent-limit 1.5 --stdio 2>/dev/null | grep -E '^ +[0-9.]+%' | head -25
fi
