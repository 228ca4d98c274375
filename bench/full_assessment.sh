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

# The local origin is the first reference position.
read -r X Y Z < <(awk 'NR == 3 {
    pi = atan2(0, -1); a = 6378137.0; e2 = 0.006694379990197619
    lat = $2 * pi / 180; lon = $3 * pi / 180; h = $4
    n = a / sqrt(1 - e2 * sin(lat)^2)
    printf "%.3f %.3f %.3f\n", (n + h) * cos(lat) * cos(lon), (n + h) * cos(lat) * sin(lon), (n * (1 - e2) + h) * sin(lat)
  }' "$work/data/reference.txt")

cat > "$work/options.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<op_file_pathscore>
  <lineage><id>full-assessment-benchmark</id></lineage>
  <pathscore_monitor>
    <log><set_log_level>NONE</set_log_level><device type="console">-</device></log>
    <err><set_err_level>WARN</set_err_level><device type="text_file">out/Pathscore.err</device></err>
  </pathscore_monitor>
  <PS_general_repository_folders><item>data</item></PS_general_repository_folders>
  <pathscore_IO>
    <input>
      <trajectory><device type="general_text_file" CS="LPH_ENU_HPR">data/trajectory.txt</device></trajectory>
      <trajectory_metadata><device>data/trajectory.meta</device></trajectory_metadata>
    </input>
    <output>
      <device type="PS_text_file" CS="NED_NED_HPR">out/bench</device>
      <local_xyz_origin><X>$X</X><Y>$Y</Y><Z>$Z</Z></local_xyz_origin>
      <html_report_ON>$html</html_report_ON>
    </output>
  </pathscore_IO>
  <pathscore_control>
    <time_interval><epoch_first s="r">-</epoch_first><epoch_last s="r">-</epoch_last></time_interval>
    <type_I_error_probability>0.001</type_I_error_probability>
    <type_II_error_probability>0.1</type_II_error_probability>
    <integrity_risk>1e-7</integrity_risk>
    <Alarm_Limit_Matrix>10 1 10 1 15 1</Alarm_Limit_Matrix>
    <tPVA_analysis_control>
      <time><stat_ON>YES</stat_ON><nominal_freq>10</nominal_freq><data_gap_threshold>0.5</data_gap_threshold></time>
      <position><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON><length_ON>YES</length_ON></position>
      <velocity><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON><speed_ON>YES</speed_ON></velocity>
      <attitude><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON></attitude>
    </tPVA_analysis_control>
    <tPVAX-fbs_extended_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></tPVAX-fbs_extended_analysis_control>
    <tPVA_quality_assessment_control>
      <tPVA_self-assessment><Cxx_analysis_ON>YES</Cxx_analysis_ON><availability_test_ON>YES</availability_test_ON></tPVA_self-assessment>
      <tPVA_external-assessment>
        <reference_solution><device type="general_text_file" CS="LPH_ENU_HPR">data/reference.txt</device></reference_solution>
        <reference_solution_metadata><device>data/reference.meta</device></reference_solution_metadata>
        <position>
          <stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON>
          <normalized_differences_H_ON>YES</normalized_differences_H_ON>
          <normalized_differences_G_ON>YES</normalized_differences_G_ON>
          <stanford_plotting_ON>NO</stanford_plotting_ON>
        </position>
        <velocity><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON></velocity>
        <attitude><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON></attitude>
      </tPVA_external-assessment>
    </tPVA_quality_assessment_control>
    <residuals_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></residuals_analysis_control>
    <redundancies_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></redundancies_analysis_control>
  </pathscore_control>
</op_file_pathscore>
XML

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
