/*
 * Supplies the fixed text the command line prints: a usage help built around the program name,
 * five XML options-file templates and a commented template of a trajectory metadata file. Each
 * function builds and returns a new std::string, except `template_names`, which returns a pointer
 * to a string literal. `options_template` maps a name to four of the options templates and yields
 * std::nullopt for any other name; the short first-comparison template is reached only through
 * `minimal_options`. The texts are raw string literals, so every blank and line break between the
 * delimiters is printed exactly as written.
 */
#include "pathscore_templates.h"

// The program name is spliced into each usage line and into the closing "Where to start" hint by
// ending the raw string, appending `program` and opening a new raw string. The text between
// splices is kept verbatim, so the column layout of the usage lines depends on these literals as
// written.
std::string pathscore_templates::help(const std::string& program) {
    // The frames, output names and exit codes 0 to 3 listed here are plain text. Nothing in this
    // function ties them to the code that uses them, so they must be edited alongside it. A raw
    // string with the default delimiter ends at the first closing parenthesis followed by a double
    // quote, so that sequence must never appear inside the text.
    return "Usage: " + program + R"( <options_XML_file>

Assesses a navigation trajectory: statistics of the trajectory on its own and, with a reference
trajectory, epoch-by-epoch differences, normalized differences, integrity and availability.

  )" + program + R"( OPTIONS.xml          run the assessment that the options file describes
  )" + program + R"( --template           print the short options file of a first comparison (the page on)
  )" + program + R"( --template full      print a commented options file with every section
  )" + program + R"( --template standalone print the short options file of a trajectory on its own
  )" + program + R"( --template slam      print the options of a SLAM or odometry estimate (TUM files)
  )" + program + R"( --template gnss-ins  print the options of a GNSS/INS solution against a reference
  )" + program + R"( --metadata-template  print a commented metadata file naming every tag
  )" + program + R"( --help | --version

The options file (XML, root element op_file_pathscore) names the trajectory, the reference, their
metadata files, the output prefix, the time window and the analyses to run. Paths in it are relative to
the folder the program is started in. A switch left out means NO and a section left out keeps its
defaults. Elements the program does not know are reported as warnings with the nearest known name; a
value of the wrong type or out of its range stops the run, naming the element and its line.

A metadata file describes the columns of a general text or binary trajectory file: header and footer
rows, number of columns, the separator (blanks by default; "SEPARATOR ," for CSV), the comment
character, and the column of the time, the position, the velocity, the attitude (heading, pitch, roll
or a quaternion) and their standard deviations and correlations.

Frames of the input trajectory and of the reference (attribute CS of their device):
  LPH_ENU_HPR    latitude, longitude (deg), height (m); velocity East, North, Up; heading, pitch, roll
  ECEF_ECEF_EXP  ECEF X, Y, Z (m); ECEF velocity; rotation vector of the body-to-ECEF rotation (rad)
  NED_NED_HPR    North, East, Down (m) from the local origin, on the origin's axes; heading, pitch, roll
  ENU_ENU_HPR    East, North, Up (m) from the local origin, on the origin's axes; heading, pitch, roll
The local origin is pathscore_IO/output/local_xyz_origin (ECEF X, Y, Z) or local_llh_origin
(latitude, longitude, height).

Outputs, named from the output prefix P: P_REPORT.txt (trajectory statistics), P_COMPARER_REPORT.txt
(comparison), P_SUMMARY.txt and P_SUMMARY.json (CEP, R95, vertical 95 %, covariance consistency,
requirements), per-epoch record files (P_DIFF, P_SPEED, P_DIFF_NORM_H, P_DIFF_NORM_G, P_INTEGRITY),
gnuplot scripts (P_PLOT.plt, ...), the XML log and the XML error report (Pathscore.err by default).

Exit codes: 0 the run finished (the error report's status tells whether with warnings); 1 a wrong
command line or an unexpected failure; 2 the run stopped on an error (the error report says why); 3 the run
finished but missed a requirement of its options (the summary lists it; the error report's status is WARN).

Where to start: )" + program + R"( --template > options.xml and )" + program +
           R"( --metadata-template > my_trajectory.meta,
put your file names in both and describe your columns, then run )" +
           program + R"( options.xml.
)";
}

// Returns the short template of a first comparison, the one the help offers with a bare template
// option.
std::string pathscore_templates::minimal_options() {
    // Compares two general text files in the LPH_ENU_HPR frame, each described by its metadata
    // file. The output prefix my_run and the HTML page are switched on, and only position
    // statistics of the external assessment are asked for. Several nested elements are opened and
    // closed on one line to keep it short. The root element name op_file_pathscore matches the
    // name given in the help text.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- Compares my_trajectory.txt with my_reference.txt (both general text files in latitude, longitude,
     height, described by their metadata files): writes my_run_SUMMARY.txt, .json and the page
     my_run_REPORT.html. Every switch left out means NO; the full template shows every section. -->
<op_file_pathscore>
  <lineage><id>my_run</id></lineage>
  <pathscore_IO>
    <input>
      <trajectory><device type="general_text_file" CS="LPH_ENU_HPR">my_trajectory.txt</device></trajectory>
      <trajectory_metadata><device>my_trajectory.meta</device></trajectory_metadata>
    </input>
    <output><device type="PS_text_file">my_run</device><html_report_ON>YES</html_report_ON></output>
  </pathscore_IO>
  <pathscore_control><tPVA_quality_assessment_control><tPVA_external-assessment>
    <reference_solution><device type="general_text_file" CS="LPH_ENU_HPR">my_reference.txt</device></reference_solution>
    <reference_solution_metadata><device>my_reference.meta</device></reference_solution_metadata>
    <position><stat_ON>YES</stat_ON></position>
  </tPVA_external-assessment></tPVA_quality_assessment_control></pathscore_control>
</op_file_pathscore>
)";
}

// Returns the options of a trajectory assessed without a reference.
std::string pathscore_templates::standalone_options() {
    // This template has no tPVA_external-assessment section, so it names no reference file. It
    // switches on position statistics and the covariance (Cxx) analysis of the self-assessment.
    // The output prefix and HTML page are set as in the short comparison template, so the two
    // templates differ only in their control section.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- Assesses my_trajectory.txt on its own, without a reference (a general text file in latitude,
     longitude, height, described by its metadata file): its span, rate, gaps, path length, speed and
     stated sigma in my_run_SUMMARY.txt and .json, and the page my_run_REPORT.html with its figures. -->
<op_file_pathscore>
  <lineage><id>my_run</id></lineage>
  <pathscore_IO>
    <input>
      <trajectory><device type="general_text_file" CS="LPH_ENU_HPR">my_trajectory.txt</device></trajectory>
      <trajectory_metadata><device>my_trajectory.meta</device></trajectory_metadata>
    </input>
    <output><device type="PS_text_file">my_run</device><html_report_ON>YES</html_report_ON></output>
  </pathscore_IO>
  <pathscore_control>
    <tPVA_analysis_control><position><stat_ON>YES</stat_ON></position></tPVA_analysis_control>
    <tPVA_quality_assessment_control>
      <tPVA_self-assessment><Cxx_analysis_ON>YES</Cxx_analysis_ON></tPVA_self-assessment>
    </tPVA_quality_assessment_control>
  </pathscore_control>
</op_file_pathscore>
)";
}

// Returns the commented options file that shows every section.
std::string pathscore_templates::full_options() {
    // Every element appears with an XML comment that explains its values. Alternatives such as
    // local_llh_origin, times_file, rtklib_accept_quality, the relative-error preset and
    // max_lever_arm sit inside comments, so a parser sees only the active choice. XML comments may
    // not contain a double hyphen, so text added inside them must avoid one. As the text explains,
    // the Alarm_Limit_Matrix pairs multiply into the diagonal of H: 2 2, 2 2, 3 3 give 4, 4 and 9.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- Every section of a pathscore options file. Put your own file names where the comments say so and
     run:  pathscore this_file.xml
     Paths are relative to the folder the program is started in. Switches take YES or NO (any case);
     a switch left out means NO, and every section but the trajectory, the output and the lineage's id
     may be left out. -->
<op_file_pathscore>
  <!-- Who made this options file and for what; copied into the log file. Only id is expected. -->
  <lineage>
    <id>MY-RUN-001</id>
    <name>Assessment of my trajectory</name>
    <author>
      <item>My Name</item>
    </author>
    <organization>My organization</organization>
    <department>Navigation</department>
    <date_time>2024-01-01T00:00:00</date_time>
    <ref_document>
      <item>My test plan</item>
    </ref_document>
    <project>My project</project>
    <task>Assess my trajectory</task>
    <remarks>Every section of the options file is used.</remarks>
  </lineage>

  <pathscore_monitor>
    <log>
      <!-- DEBUG, INFO, WARN, ERROR, FATAL or NONE -->
      <set_log_level>INFO</set_log_level>
      <!-- Devices: console, text_file (XML log), socket (host:port of a log server). -->
      <device type="console"/>
      <device type="text_file">my_run_log.xml</device>
    </log>
    <err>
      <!-- Items below this level are not written: WARN, ERROR, FATAL or NONE -->
      <set_err_level>WARN</set_err_level>
      <device type="text_file">Pathscore.err</device>
    </err>
  </pathscore_monitor>

  <PS_general_repository_folders>
    <item>.</item>
  </PS_general_repository_folders>

  <pathscore_IO>
    <input>
      <!-- Types: general_text_file, general_binary_file (both need a metadata file), LUMOto_text_file, or
           rtklib_pos_file (an RTKLIB .pos solution, CS LPH_ENU_HPR, or ECEF_ECEF_EXP for x-ecef columns;
           rtklib_accept_quality keeps only the epochs of the Q flags it lists), or the robotics pose files
           tum_file, euroc_csv, kitti_poses (timed by a times_file), CS ENU_ENU_HPR or NED_NED_HPR.
           CS: LPH_ENU_HPR, ECEF_ECEF_EXP, NED_NED_HPR or ENU_ENU_HPR (the last two need a local origin). -->
      <trajectory>
        <device type="general_text_file" CS="LPH_ENU_HPR">my_trajectory.txt</device>
        <!-- Boresight between the body and the attitude frame: heading, pitch, roll (deg). -->
        <boresight>0.0 0.0 0.0</boresight>
        <!-- A known lateness of the time stamps (s), added to every time as it is read. -->
        <time_offset>0.0</time_offset>
        <!-- Where the position is wanted from the point the file measured: forward, right, down (m) in the
             body axes (at most 100 m). -->
        <lever_arm>0.0 0.0 0.0</lever_arm>
        <!-- For a kitti_poses file, the file of its time stamps, one a line:
             <times_file>times.txt</times_file>
             For an rtklib_pos_file, the Q flags kept (1 fix, 2 float, 5 single, ...):
             <rtklib_accept_quality>1 2</rtklib_accept_quality> -->
      </trajectory>
      <trajectory_metadata>
        <device>my_trajectory.meta</device>
      </trajectory_metadata>
      <!-- Estimator residuals and redundancy numbers; dim = number of values per epoch. -->
      <residuals>
        <device dim="3">my_run.res</device>
      </residuals>
      <redundancies>
        <device dim="3">my_run.red</device>
      </redundancies>
    </input>
    <output>
      <!-- Prefix of every output file; type PS_text_file or PS_binary_file; CS LPH_ENU_HPR or
           NED_NED_HPR (North, East, Down from the local origin). -->
      <device type="PS_text_file" CS="NED_NED_HPR">my_run</device>
      <!-- Local origin, ECEF X, Y, Z (m). Or, instead, latitude and longitude (deg) and height (m above
           the ellipsoid):
           <local_llh_origin>
             <latitude>41.3851</latitude>
             <longitude>2.1734</longitude>
             <height>100.0</height>
           </local_llh_origin> -->
      <local_xyz_origin>
        <X>4789051.678</X>
        <Y>181750.213</Y>
        <Z>4194672.416</Z>
      </local_xyz_origin>
      <!-- Without a local origin, a NED_NED_HPR output takes the first reference epoch's position
           (the first input epoch's without a reference) and says so in a WARN item. -->
      <!-- Draw the figures with gnuplot and write one page with them and the summary:
           my_run_REPORT.html (open it in any browser; it works offline). -->
      <html_report_ON>YES</html_report_ON>
    </output>
  </pathscore_IO>

  <pathscore_control>
    <!-- s="r" takes the whole file (the value is ignored); s="a" takes the given time (s), "-" an open end. -->
    <time_interval>
      <epoch_first s="r">-</epoch_first>
      <epoch_last s="r">-</epoch_last>
    </time_interval>

    <!-- False-alarm and missed-detection probabilities and the integrity risk, each in (0, 1). -->
    <type_I_error_probability>0.001</type_I_error_probability>
    <type_II_error_probability>0.1</type_II_error_probability>
    <integrity_risk>1e-7</integrity_risk>
    <!-- Alarm limits (m) as three pairs whose products form the diagonal of H (North, East, Down). -->
    <Alarm_Limit_Matrix>2 2 2 2 3 3</Alarm_Limit_Matrix>

    <!-- What the run must reach; a run that misses one exits with code 3. Each child is optional:
         horizontal_95, vertical_95, horizontal_max, vertical_max (metres), min_compared_fraction and
         nees_within_95_min (shares from 0 to 1), max_time_offset (s) and max_lever_arm (m) of the
         estimated systematic errors. -->
    <requirements>
      <horizontal_95>5.0</horizontal_95>
      <vertical_95>4.0</vertical_95>
      <horizontal_max>30.0</horizontal_max>
      <vertical_max>30.0</vertical_max>
      <min_compared_fraction>0.9</min_compared_fraction>
      <nees_within_95_min>0.5</nees_within_95_min>
      <max_time_offset>0.5</max_time_offset>
      <!-- Only where the lever arm can be estimated (the reference carries attitudes, the drive turns);
           a requirement without its figure is not met:
           <max_lever_arm>2.0</max_lever_arm> -->
    </requirements>

    <tPVA_analysis_control>
      <!-- Time tags: statistics, nominal data frequency (Hz), gap that counts as a data gap (s). -->
      <time>
        <stat_ON>YES</stat_ON>
        <nominal_freq>10</nominal_freq>
        <data_gap_threshold>0.5</data_gap_threshold>
      </time>
      <position>
        <stat_ON>YES</stat_ON>
        <CRF_output>NED_NED_HPR</CRF_output>
        <plotting_ON>YES</plotting_ON>
        <length_ON>YES</length_ON>
      </position>
      <velocity>
        <stat_ON>YES</stat_ON>
        <CRF_output>NED_NED_HPR</CRF_output>
        <plotting_ON>YES</plotting_ON>
        <speed_ON>YES</speed_ON>
      </velocity>
      <attitude>
        <stat_ON>YES</stat_ON>
        <CRF_output>NED_NED_HPR</CRF_output>
        <plotting_ON>YES</plotting_ON>
      </attitude>
    </tPVA_analysis_control>

    <tPVAX-fbs_extended_analysis_control>
      <stat_ON>YES</stat_ON>
      <plotting_ON>YES</plotting_ON>
    </tPVAX-fbs_extended_analysis_control>

    <tPVA_quality_assessment_control>
      <!-- Quality from the trajectory's own covariances, and the availability test. -->
      <tPVA_self-assessment>
        <Cxx_analysis_ON>YES</Cxx_analysis_ON>
        <availability_test_ON>YES</availability_test_ON>
      </tPVA_self-assessment>
      <!-- Comparison with a reference trajectory (present once to switch it on). -->
      <tPVA_external-assessment>
        <reference_solution>
          <device type="general_text_file" CS="LPH_ENU_HPR">my_reference.txt</device>
          <boresight>0.0 0.0 0.0</boresight>
          <time_offset>0.0</time_offset>
          <lever_arm>0.0 0.0 0.0</lever_arm>
          <!-- As for the trajectory, by the type of its file:
               <times_file>reference_times.txt</times_file>
               <rtklib_accept_quality>1</rtklib_accept_quality> -->
        </reference_solution>
        <reference_solution_metadata>
          <device>my_reference.meta</device>
        </reference_solution_metadata>
        <!-- Input epochs whose bracketing reference epochs are more than this many seconds apart are
             not compared (no interpolation across a hole); 0 means no limit. -->
        <max_reference_gap>2.0</max_reference_gap>
        <!-- A short interval beyond that limit (at most 2 s) is still interpolated across when the motion
             around it cannot bend the chord by more than this (m); 0: never. -->
        <interpolation_tolerance>0.001</interpolation_tolerance>
        <!-- interpolate: the reference at each input epoch's time; nearest: the reference epoch nearest it,
             as it is, when within max_time_difference (s). -->
        <pairing>
          <method>interpolate</method>
          <max_time_difference>0.01</max_time_difference>
        </pairing>
        <!-- Relative errors over path lengths (m) and durations (s), a pair started every stride seconds
             (0: at every epoch). -->
        <relative_error>
          <!-- Or, instead of the three below, KITTI's lengths and starts:
               <preset>kitti</preset> -->
          <distances>100 200 400</distances>
          <durations>10 60</durations>
          <stride>1.0</stride>
        </relative_error>
        <!-- The input put onto the reference before it is compared: none, origin, position, position_yaw,
             se3 or sim3, estimated from the first `epochs` compared epochs (all when left out). -->
        <alignment>
          <method>none</method>
          <epochs>1000</epochs>
        </alignment>
        <!-- The fit of a constant offset, time offset and lever arm: robust (default) or least_squares. -->
        <systematic_errors>
          <method>robust</method>
        </systematic_errors>
        <!-- Stretches assessed on their own: a CSV file of start,end,label rows (seconds, as the input). -->
        <segments_file>my_segments.csv</segments_file>
        <position>
          <stat_ON>YES</stat_ON>
          <CRF_output>NED_NED_HPR</CRF_output>
          <plotting_ON>YES</plotting_ON>
          <normalized_differences_H_ON>YES</normalized_differences_H_ON>
          <normalized_differences_G_ON>YES</normalized_differences_G_ON>
          <stanford_plotting_ON>YES</stanford_plotting_ON>
        </position>
        <velocity>
          <stat_ON>YES</stat_ON>
          <CRF_output>NED_NED_HPR</CRF_output>
          <plotting_ON>YES</plotting_ON>
        </velocity>
        <attitude>
          <stat_ON>YES</stat_ON>
          <CRF_output>NED_NED_HPR</CRF_output>
          <plotting_ON>YES</plotting_ON>
        </attitude>
      </tPVA_external-assessment>
    </tPVA_quality_assessment_control>

    <residuals_analysis_control>
      <stat_ON>YES</stat_ON>
      <plotting_ON>YES</plotting_ON>
    </residuals_analysis_control>
    <redundancies_analysis_control>
      <stat_ON>YES</stat_ON>
      <plotting_ON>YES</plotting_ON>
    </redundancies_analysis_control>
  </pathscore_control>
</op_file_pathscore>
)";
}

// Returns the options for a SLAM or odometry estimate compared with its ground truth.
std::string pathscore_templates::slam_options() {
    // Both files use the tum_file type on ENU_ENU_HPR axes, and neither has a metadata section.
    // The estimate is aligned with sim3 before comparison. The reference gap is limited to 0.5 s.
    // Relative errors are taken over paths of 1, 2 and 4 m, with a new pair started every 0.5 s.
    // Position and attitude statistics are switched on, and the position length is requested from
    // the trajectory analysis.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- A SLAM or odometry estimate (my_estimate.tum) against its ground truth (my_groundtruth.tum), both TUM
     files (time x y z qx qy qz qw) on local axes with no place on the Earth: the run stays on the files'
     own axes. The estimate is aligned onto the ground truth before it is assessed: sim3 (rotation,
     translation and scale) for a monocular estimate, se3 when the scale is known, position_yaw for
     visual-inertial odometry. Writes the absolute trajectory error (ATE RMSE), the relative pose errors
     over path lengths in my_run_SUMMARY.txt and .json, every pair in my_run_RELATIVE.txt and the page
     my_run_REPORT.html. EuRoC ground truth: type="euroc_csv"; KITTI poses: type="kitti_poses" with a
     times_file beside the device. -->
<op_file_pathscore>
  <lineage><id>my_run</id></lineage>
  <pathscore_IO>
    <input>
      <!-- axes="enu" (x East, y North, z Up, the default), "ned" or "camera" (x right, y down, z forward). -->
      <trajectory><device type="tum_file" CS="ENU_ENU_HPR">my_estimate.tum</device></trajectory>
    </input>
    <output>
      <device type="PS_text_file" CS="NED_NED_HPR">my_run</device>
      <html_report_ON>YES</html_report_ON>
    </output>
  </pathscore_IO>
  <pathscore_control>
    <!-- The length of the estimated path. -->
    <tPVA_analysis_control><position><length_ON>YES</length_ON></position></tPVA_analysis_control>
    <tPVA_quality_assessment_control><tPVA_external-assessment>
      <reference_solution><device type="tum_file" CS="ENU_ENU_HPR">my_groundtruth.tum</device></reference_solution>
      <!-- Poses more than this many seconds from a ground-truth pose on either side are not compared. -->
      <max_reference_gap>0.5</max_reference_gap>
      <alignment><method>sim3</method></alignment>
      <!-- Relative errors over these path lengths (m), a pair started every stride seconds; or, for
           KITTI's lengths (100 m to 800 m) and starts, <preset>kitti</preset> alone. -->
      <relative_error>
        <distances>1 2 4</distances>
        <stride>0.5</stride>
      </relative_error>
      <position><stat_ON>YES</stat_ON></position>
      <attitude><stat_ON>YES</stat_ON></attitude>
    </tPVA_external-assessment></tPVA_quality_assessment_control>
  </pathscore_control>
</op_file_pathscore>
)";
}

// Returns the options of a GNSS/INS solution checked against a reference.
std::string pathscore_templates::gnss_ins_options() {
    // This template switches on position, velocity and attitude statistics and comparisons, plus
    // both normalized differences. It also enables the self-assessment with its availability test.
    // Requirements are 5 m horizontal 95 %, 4 m vertical 95 % and a 0.9 compared fraction; the
    // opening comment states that missing one gives exit code 3. Drift is measured over 100 and
    // 500 m and over 10 and 60 s, and systematic errors use the robust fit.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- A GNSS/INS solution (my_trajectory.txt) against a reference (my_reference.txt), both general text files
     in latitude, longitude, height described by their metadata files; for an RTKLIB solution write
     type="rtklib_pos_file" and leave its metadata file out. Differences in metres North, East, Down from
     the first reference epoch; position, velocity and attitude compared; the stated sigma judged (NEES) and
     the protection levels tested against alarm limits of 2 m horizontally and 3 m vertically; drift over
     path lengths; the constant offset, time offset and lever arm that best explain the errors; pass or fail
     by the requirements (exit code 3 when one is missed); the page my_run_REPORT.html. -->
<op_file_pathscore>
  <lineage><id>my_run</id></lineage>
  <pathscore_IO>
    <input>
      <trajectory>
        <device type="general_text_file" CS="LPH_ENU_HPR">my_trajectory.txt</device>
        <!-- Known before the run: stamps late by this many seconds, a point measured forward, right,
             down (m) of the one wanted. -->
        <time_offset>0.0</time_offset>
        <lever_arm>0.0 0.0 0.0</lever_arm>
      </trajectory>
      <trajectory_metadata><device>my_trajectory.meta</device></trajectory_metadata>
    </input>
    <output>
      <device type="PS_text_file" CS="NED_NED_HPR">my_run</device>
      <html_report_ON>YES</html_report_ON>
    </output>
  </pathscore_IO>
  <pathscore_control>
    <integrity_risk>1e-7</integrity_risk>
    <!-- Alarm limits (m): the pairs' products form the diagonal of H (North, East, Down). -->
    <Alarm_Limit_Matrix>2 2 2 2 3 3</Alarm_Limit_Matrix>
    <requirements>
      <horizontal_95>5.0</horizontal_95>
      <vertical_95>4.0</vertical_95>
      <min_compared_fraction>0.9</min_compared_fraction>
    </requirements>
    <tPVA_analysis_control>
      <position><stat_ON>YES</stat_ON><length_ON>YES</length_ON></position>
      <velocity><stat_ON>YES</stat_ON></velocity>
      <attitude><stat_ON>YES</stat_ON></attitude>
    </tPVA_analysis_control>
    <tPVA_quality_assessment_control>
      <tPVA_self-assessment>
        <Cxx_analysis_ON>YES</Cxx_analysis_ON>
        <availability_test_ON>YES</availability_test_ON>
      </tPVA_self-assessment>
      <tPVA_external-assessment>
        <reference_solution><device type="general_text_file" CS="LPH_ENU_HPR">my_reference.txt</device></reference_solution>
        <reference_solution_metadata><device>my_reference.meta</device></reference_solution_metadata>
        <!-- No interpolation across a hole of the reference longer than this (s). -->
        <max_reference_gap>2.0</max_reference_gap>
        <!-- Drift: the error's change over these path lengths (m) and durations (s). -->
        <relative_error>
          <distances>100 500</distances>
          <durations>10 60</durations>
        </relative_error>
        <systematic_errors><method>robust</method></systematic_errors>
        <position>
          <stat_ON>YES</stat_ON>
          <normalized_differences_H_ON>YES</normalized_differences_H_ON>
          <normalized_differences_G_ON>YES</normalized_differences_G_ON>
        </position>
        <velocity><stat_ON>YES</stat_ON></velocity>
        <attitude><stat_ON>YES</stat_ON></attitude>
      </tPVA_external-assessment>
    </tPVA_quality_assessment_control>
  </pathscore_control>
</op_file_pathscore>
)";
}

// Holds the names `options_template` recognises; a name added there must also be added to this
// list.
const char* pathscore_templates::template_names() { return "full, standalone, slam, gnss-ins"; }

// Names are matched by exact, case-sensitive std::string equality, so "Full" or "full " with a
// trailing blank yields std::nullopt.
std::optional<std::string> pathscore_templates::options_template(const std::string& name) {
    // Each match builds the template text anew on every call.
    if (name == "full") return full_options();
    if (name == "standalone") return standalone_options();
    if (name == "slam") return slam_options();
    if (name == "gnss-ins") return gnss_ins_options();
    // Any other name, including an empty one, reaches this line.
    return std::nullopt;
}

// Returns the commented metadata template; lines starting with # in it are comments.
std::string pathscore_templates::metadata() {
    // The active tags describe a ten-field CSV record: time in column 1, position in 2 to 4,
    // velocity in 5 to 7 and attitude in 8 to 10. This accounts for all ten fields declared by
    // NO_TOTAL_COLS. The standard-deviation and correlation tags are set to -1, which the text
    // defines as "not carried". The quaternion, time-format, quality-flag and velocity-axes tags
    // appear only as commented lines. The header comment lists the six mandatory tags and the
    // units allowed for each frame.
    return R"(# Metadata of a general trajectory file: which column holds what. Tags in any order; a word
# starting with # begins a comment up to the end of its line. Column numbers start at 1; -1 means
# that the file does not carry the quantity. Mandatory: NO_HEADER_ROWS, NO_TOTAL_COLS, COL_TIME,
# COLS_POS, UNITS_TIME, UNITS_POS. The units are honoured and checked against the trajectory's frame
# (CS): UNITS_TIME s, ms, us or ns; LPH_ENU_HPR positions deg or rad, deg or rad, m; the other frames m;
# velocities m/s; attitudes deg or rad (rad for the ECEF rotation vector). Radians become degrees.
NO_HEADER_ROWS 1          # lines skipped at the top, e.g. one line of column names
NO_FOOTER_ROWS 0          # lines skipped at the end; -1 reads to the end of the file
NO_TOTAL_COLS 10          # fields of one record
SEPARATOR ,               # one character between fields; without this tag blanks and tabs
COMMENT #                 # lines starting with this character are skipped wherever they are
COL_TIME 1                # time tag (s)
COLS_POS 2 3 4            # latitude longitude height, or X Y Z, or North East Down, or East North Up
COLS_VEL 5 6 7            # velocity on the frame's axes (m/s)
COLS_ATT 8 9 10           # heading pitch roll (deg); or instead a quaternion:
# COLS_QUAT 8 9 10 11     #   four columns, body to the local frame
# QUAT_ORDER wxyz         #   wxyz (scalar first) or xyzw (scalar last, as TUM files)
COLS_STD_POS -1 -1 -1     # standard deviations of the position
COLS_STD_VEL -1 -1 -1     # of the velocity
COLS_STD_ATT -1 -1 -1     # of the attitude
COLS_COR_POS -1 -1 -1     # correlations of the position pairs (1,2) (1,3) (2,3)
COLS_COR_VEL -1 -1 -1     # of the velocity pairs
COLS_COR_ATT -1 -1 -1     # of the attitude pairs
UNITS_TIME s
UNITS_POS deg deg m
UNITS_VEL m*s-1 m*s-1 m*s-1
UNITS_ATT deg deg deg
# Optional, for the files GNSS and INS tools write:
# UNITS_STD_POS m m m     # standard deviations of latitude, longitude, height as North, East, Up metres;
#                         #   "deg deg m" (the default) keeps degrees for latitude and longitude
# VEL_AXES NED            # LPH_ENU_HPR velocity columns as North, East, Down; ENU is the default
# TIME_FORMAT week_seconds  # COL_TIME holds the GPS week, the next column the seconds of the week;
#                         #   datetime: COL_TIME holds the date (YYYY/MM/DD), the next column the time
#                         #   (hh:mm:ss.sss), or one word YYYY-MM-DDThh:mm:ss.sss; seconds is the default.
#                         #   Such times become seconds of the GPS week of the input's first epoch.
# TIME_SCALE UTC          # of week_seconds and datetime stamps; GPST is the default
# COL_QUALITY 11          # a solution-quality flag (an integer 0 or more): the summary and the page per flag
# QUALITY_NAMES 1=fix 2=float 5=single  # names of the flag's values
)";
}

