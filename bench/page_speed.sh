#!/usr/bin/env bash
# The run's cost with and without the page: the full NED_NED_HPR external assessment of
# bench/full_assessment.sh on generated drives of each size, once with html_report_ON NO and once YES,
# each under /usr/bin/time -v (wall time, user and system CPU time, peak RSS, voluntary and involuntary
# context switches), with the parse-only floor of the same files and gnuplot's own time on the page's
# figures script (run once more by itself in the output folder). The machine's load is shown before each
# run: on a shared machine, compare figures taken one after the other.
#
# Usage: bench/page_speed.sh [EPOCHS...]          (default 100000 1000000)
#        PATHSCORE_EXE=/path/to/pathscore bench/page_speed.sh ...   (another build of pathscore)
#        PATHSCORE_NO_BUILD=1 ...   (build-bench's tools as they are, nothing rebuilt)
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)

build=build-bench
if [ -z "${PATHSCORE_NO_BUILD:-}" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPATHSCORE_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target pathscore generate_trajectory parse_only >/dev/null
fi
exe="${PATHSCORE_EXE:-$(pwd)/$build/pathscore}"
exe="$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")"
parse="$(pwd)/$build/bench/parse_only"
generate="$(pwd)/$build/tools/generate_trajectory"
source bench/bench_case.sh

# Prints one line of figures from a /usr/bin/time -v report.
figures() {
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); wall = (n == 3) ? p[1] * 3600 + p[2] * 60 + p[3] : p[1] * 60 + p[2] }
    /User time/ { user = $2 } /System time/ { sys = $2 } /Maximum resident/ { rss = $2 }
    /Voluntary context/ { vol = $2 } /Involuntary context/ { invol = $2 }
    END { printf "wall %.2f s, user %.2f s, sys %.2f s, peak RSS %.1f MB, context switches %d voluntary %d involuntary", wall, user, sys, rss / 1024, vol, invol }' "$1"
}

for epochs in "${sizes[@]}"; do
  work="$build/page_speed_$epochs"
  rm -rf "$work" && mkdir -p "$work/data"
  "$generate" --epochs "$epochs" --rate 10 --out "$work/data" --seed 7 >/dev/null
  read -r X Y Z < <(bench_origin "$work/data/reference.txt")
  sync
  echo "== $epochs epochs"
  (cd "$work" && echo "parse-only floor: $("$parse" data/trajectory.txt data/reference.txt)")
  for html in NO YES; do
    bench_options "$X" "$Y" "$Z" "$html" > "$work/options_$html.xml"
    rm -rf "$work/out" && mkdir "$work/out"
    echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
    (cd "$work" && /usr/bin/time -v -o time_$html.txt "$exe" "options_$html.xml" >/dev/null)
    grep -q "<status> SUCCESS </status>\|<status> WARN </status>" "$work/out/Pathscore.err" ||
      { echo "run failed:"; cat "$work/out/Pathscore.err"; exit 1; }
    echo "page $html: $(figures "$work/time_$html.txt")"
    if [ "$html" = YES ]; then
      echo "  figure data files: $(cd "$work/out" && du -ch bench_REPORT_*.dat | tail -1 | cut -f1)"
      (cd "$work/out" && /usr/bin/time -v -o ../time_gnuplot.txt gnuplot bench_REPORT_FIGURES.plt >/dev/null 2>&1)
      echo "  gnuplot alone on the figures script: $(figures "$work/time_gnuplot.txt")"
    fi
  done
done
