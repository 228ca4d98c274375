#!/usr/bin/env bash
# Times and measures the memory of an aligned run against the same run without alignment, on a generated
# TUM pair of EPOCHS poses each (default 1 000 000 at 20 Hz): the ground truth, and an estimate half an
# interval later in a frame turned by 30° about the vertical and shifted, with 1 cm of noise. Each
# run three times; the best wall time and the largest resident set of each are printed, and their ratio.
# The alignment reads both files a second time: the factor is that of one more pass over them.
#
# Usage: bench/alignment_pass.sh [EPOCHS] [METHOD]     (default 1000000 se3; PATHSCORE_BUILD=folder to use
#        a build that is already there instead of building build-bench in Release)
set -euo pipefail
cd "$(dirname "$0")/.."

epochs=${1:-1000000}
method=${2:-se3}
build=${PATHSCORE_BUILD:-build-bench}
if [ -z "${PATHSCORE_BUILD:-}" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPATHSCORE_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target pathscore >/dev/null
fi
exe="$(pwd)/$build/pathscore"

work="$build/alignment_pass"
rm -rf "$work" && mkdir -p "$work/out"
awk -v n="$epochs" 'BEGIN {
    srand(7); pi = atan2(0, -1); c = cos(pi / 6); s = sin(pi / 6)
    for (k = 0; k < n; k++) {
        t = 0.05 * k; w = 2 * pi / 300
        x = 400 * sin(w * t); y = 200 * sin(2 * w * t); z = 0.001 * t
        printf "%.3f %.4f %.4f %.4f 0 0 0 1\n", t, x, y, z > "'"$work"'/groundtruth.tum"
        te = t + 0.025
        x = 400 * sin(w * te); y = 200 * sin(2 * w * te); z = 0.001 * te
        # estimate = R^T (truth - offset), with 1 cm of noise
        x -= 50; y -= 20
        printf "%.3f %.4f %.4f %.4f 0 0 0 1\n", te, (c * x + s * y) + 0.01 * (rand() - 0.5),
               (-s * x + c * y) + 0.01 * (rand() - 0.5), z > "'"$work"'/estimate.tum"
    }
}'
printf 'NO_HEADER_ROWS 0  NO_TOTAL_COLS 8  COMMENT #\nCOL_TIME 1\nCOLS_POS 2 3 4\nCOLS_QUAT 5 6 7 8  QUAT_ORDER xyzw\nUNITS_TIME s  UNITS_POS m m m\n' > "$work/tum.meta"

options() {
  cat <<XML
<?xml version="1.0" encoding="UTF-8"?>
<op_file_pathscore>
  <lineage><id>alignment-benchmark</id></lineage>
  <pathscore_monitor><err><set_err_level>WARN</set_err_level><device type="text_file">out/Pathscore.err</device></err></pathscore_monitor>
  <pathscore_IO>
    <input>
      <trajectory><device type="general_text_file" CS="ENU_ENU_HPR">estimate.tum</device></trajectory>
      <trajectory_metadata><device>tum.meta</device></trajectory_metadata>
    </input>
    <output>
      <device type="PS_text_file" CS="NED_NED_HPR">out/$1</device>
      <local_llh_origin><latitude>48.1</latitude><longitude>11.5</longitude><height>520</height></local_llh_origin>
    </output>
  </pathscore_IO>
  <pathscore_control><tPVA_quality_assessment_control><tPVA_external-assessment>
    <reference_solution><device type="general_text_file" CS="ENU_ENU_HPR">groundtruth.tum</device></reference_solution>
    <reference_solution_metadata><device>tum.meta</device></reference_solution_metadata>
    <position><stat_ON>YES</stat_ON></position>
    <alignment><method>$1</method></alignment>
  </tPVA_external-assessment></tPVA_quality_assessment_control></pathscore_control>
</op_file_pathscore>
XML
}

declare -A best_s rss_kb
for m in none "$method"; do
  options "$m" > "$work/$m.xml"
  best_s[$m]=""
  rss_kb[$m]=0
  for i in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$work/time.txt" sh -c "cd '$work' && '$exe' $m.xml >/dev/null"
    read -r seconds kb < "$work/time.txt"
    if [ -z "${best_s[$m]}" ] || awk -v a="$seconds" -v b="${best_s[$m]}" 'BEGIN { exit !(a < b) }'; then best_s[$m]=$seconds; fi
    [ "$kb" -gt "${rss_kb[$m]}" ] && rss_kb[$m]=$kb
  done
  printf '%-6s best of 3: %6.2f s, largest resident set %7d kB\n' "$m" "${best_s[$m]}" "${rss_kb[$m]}"
done
awk -v a="${best_s[$method]}" -v b="${best_s[none]}" -v ra="${rss_kb[$method]}" -v rb="${rss_kb[none]}" \
  'BEGIN { printf "%s / none: time × %.2f, memory × %.2f\n", "'"$method"'", a / b, ra / rb }'
grep -o '"alignment":{[^}]*}' "$work/out/${method}_SUMMARY.json" 2>/dev/null || \
  python3 -c "import json,sys; print(json.load(open('$work/out/${method}_SUMMARY.json'))['alignment'])"
