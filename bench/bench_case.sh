# Sourced by the benchmark scripts: the case they time.

# bench_origin REFERENCE_FILE: the Earth-centred X Y Z (m) of the file's first position (its third line),
# the local origin of the case.
bench_origin() {
  awk 'NR == 3 {
    pi = atan2(0, -1); a = 6378137.0; e2 = 0.006694379990197619
    lat = $2 * pi / 180; lon = $3 * pi / 180; h = $4
    n = a / sqrt(1 - e2 * sin(lat)^2)
    printf "%.3f %.3f %.3f\n", (n + h) * cos(lat) * cos(lon), (n + h) * cos(lat) * sin(lon), (n * (1 - e2) + h) * sin(lat)
  }' "$1"
}

# bench_options X Y Z HTML: the options file of the case, a full NED_NED_HPR external assessment of
# data/trajectory.txt against data/reference.txt (normalized differences H and G, availability test, every
# record file, text output into out/) about the origin X Y Z, with html_report_ON HTML (YES or NO).
bench_options() {
  local X=$1 Y=$2 Z=$3 html=$4
  cat <<XML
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
}
