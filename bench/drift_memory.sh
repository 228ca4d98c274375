#!/usr/bin/env bash
# Peak memory and time of the relative errors: the same external assessment of a generated drive (NED
# output, position and attitude compared, text records) run without relative errors and with distances
# 100 200 400 800 m and durations 1 10 60 s (stride 0: a pair starts at every compared epoch), best of
# three runs each. Peak resident memory from GNU time (%M, KiB); the time as the CPU seconds of the run
# (user + system, %U + %S), less disturbed than the wall time (%e, also shown) on a shared machine.
#
# Usage: bench/drift_memory.sh [EPOCHS]      (default 1000000 epochs at 10 Hz; BUILD_DIR default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

epochs=${1:-1000000}
build=${BUILD_DIR:-build-bench}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPATHSCORE_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target pathscore generate_trajectory >/dev/null

work="$build/drift_memory"
rm -rf "$work" && mkdir -p "$work/data" "$work/out"
"$build/tools/generate_trajectory" --epochs "$epochs" --rate 10 --out "$work/data" --seed 7 >/dev/null

# options.xml without relative errors (RELATIVE empty) or with them.
write_options() {
  cat > "$work/$1" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<op_file_pathscore>
  <lineage><id>drift-memory-benchmark</id></lineage>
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
    <output><device type="PS_text_file" CS="NED_NED_HPR">out/bench</device></output>
  </pathscore_IO>
  <pathscore_control>
    <time_interval><epoch_first s="r">-</epoch_first><epoch_last s="r">-</epoch_last></time_interval>
    <type_I_error_probability>0.001</type_I_error_probability>
    <type_II_error_probability>0.1</type_II_error_probability>
    <integrity_risk>1e-7</integrity_risk>
    <Alarm_Limit_Matrix>10 1 10 1 15 1</Alarm_Limit_Matrix>
    <tPVA_analysis_control>
      <time><stat_ON>YES</stat_ON><nominal_freq>10</nominal_freq><data_gap_threshold>0.5</data_gap_threshold></time>
      <position><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></position>
      <velocity><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></velocity>
      <attitude><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></attitude>
    </tPVA_analysis_control>
    <tPVAX-fbs_extended_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></tPVAX-fbs_extended_analysis_control>
    <tPVA_quality_assessment_control>
      <tPVA_self-assessment><Cxx_analysis_ON>NO</Cxx_analysis_ON><availability_test_ON>NO</availability_test_ON></tPVA_self-assessment>
      <tPVA_external-assessment>
        <reference_solution><device type="general_text_file" CS="LPH_ENU_HPR">data/reference.txt</device></reference_solution>
        <reference_solution_metadata><device>data/reference.meta</device></reference_solution_metadata>
        $2
        <position><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON></position>
        <velocity><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></velocity>
        <attitude><stat_ON>YES</stat_ON><plotting_ON>NO</plotting_ON></attitude>
      </tPVA_external-assessment>
    </tPVA_quality_assessment_control>
    <residuals_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></residuals_analysis_control>
    <redundancies_analysis_control><stat_ON>NO</stat_ON><plotting_ON>NO</plotting_ON></redundancies_analysis_control>
  </pathscore_control>
</op_file_pathscore>
XML
}
write_options without.xml ""
write_options with.xml "<relative_error><distances>100 200 400 800</distances><durations>1 10 60</durations></relative_error>"

exe="$(pwd)/$build/pathscore"
cd "$work"
sync
for options in without.xml with.xml; do
  best_rss="" best_time="" best_cpu=""
  for round in 1 2 3; do
    rm -rf out && mkdir out
    read -r rss seconds user system < <({ /usr/bin/time -f "%M %e %U %S" "$exe" "$options" >/dev/null; } 2>&1 | tail -1)
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
    grep -q "<status> SUCCESS </status>\|<status> WARN </status>" out/Pathscore.err || { echo "run failed:"; cat out/Pathscore.err; exit 1; }
    echo "$options round $round: peak RSS $rss KiB, CPU $cpu s, wall $seconds s"
    best_rss=$(awk -v a="$best_rss" -v b="$rss" 'BEGIN { print (a == "" || b < a) ? b : a }')
    best_time=$(awk -v a="$best_time" -v b="$seconds" 'BEGIN { print (a == "" || b < a) ? b : a }')
    best_cpu=$(awk -v a="$best_cpu" -v b="$cpu" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "$options (best of 3): peak RSS $best_rss KiB, CPU $best_cpu s, wall $best_time s"
  if [ "$options" = with.xml ]; then
    jq -c '.relative_error.by_distance | map_values(.pairs)' out/bench_SUMMARY.json
  fi
done
