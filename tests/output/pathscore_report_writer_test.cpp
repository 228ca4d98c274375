/*
 * Checks pathscore_report_writer, which writes the trajectory, comparison, residuals and
 * redundancies reports under the output base with fixed suffixes. Tests build pathscore_options
 * and wrap them in a run_plan, then fill a trajectory_statistics or pathscore_comparer. They call
 * initialize, then a write or section method, and close before reading the file back. The longer
 * reports are compared with reference files under PATHSCORE_TEST_DATA/reports, and the shorter
 * ones with text spelt out here. Initialize opens the trajectory and comparison reports on every
 * run, the other two only when their switches ask, and each title block is written as its report
 * opens.
 */
#include "output/pathscore_report_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e_any.h"
#include "analysis/pathscore_comparer.h"
#include "options/pathscore_options.h"
#include "analysis/statistics_accumulator.h"
#include "temp_dir.h"
#include "analysis/trajectory_statistics.h"
#include "plan/run_plan.h"

namespace {

using test_support::read_text;

// Loads a reference report. A missing file is reported with its path by the EXPECT, so it can be
// told apart from a report that merely differs.
std::string expected_report(const std::string& name) {
    const std::string path = std::string(PATHSCORE_TEST_DATA) + "/reports/" + name;
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    return read_text(path);
}

// Separator line between report sections; the redundancies report uses 119 dashes instead.
const std::string dashes_109(109, '-');
// Column header of each statistics table. The values under it come as MEAN, STD, RMS, MAX, MIN and
// RANGE, in that order.
const std::string column_header =
    "                    MEAN     |      STD      |      RMS      |      MAX      |      MIN      |     RANGE     "
    "\n";

// Compact literal form of one epoch. The std_ triples are per-axis deviations copied into
// tPVA_epoch, and {} leaves a triple at zero.
struct epoch_values {
    double time;
    double pos[3];
    double vel[3];
    double att[3];
    double std_pos[3];
    double std_vel[3];
    double std_att[3];
};

tPVA_epoch make_epoch(const epoch_values& v) {
    tPVA_epoch e;
    e.time = v.time;
    for (int i = 0; i < 3; ++i) {
        e.pos[i] = v.pos[i];
        e.vel[i] = v.vel[i];
        e.att[i] = v.att[i];
        e.std_pos[i] = v.std_pos[i];
        e.std_vel[i] = v.std_vel[i];
        e.std_att[i] = v.std_att[i];
    }
    return e;
}

/// Statistics of three epochs, each analysed with its successor as the processor does (the third is only
/// a successor).
trajectory_statistics analyse(const pathscore_options& options, const std::vector<epoch_values>& epochs) {
    // n epochs give n − 1 add_epoch calls, with epoch k paired with epoch k + 1. The first and
    // last times come from the two ends of the list and are set before any pair is added.
    trajectory_statistics statistics;
    statistics.initialize(run_plan(options));
    statistics.set_first_epoch_time(epochs.front().time);
    statistics.set_last_epoch_time(epochs.back().time);
    for (std::size_t k = 0; k + 1 < epochs.size(); ++k) {
        statistics.add_epoch(make_epoch(epochs[k]), make_epoch(epochs[k + 1]));
    }
    return statistics;
}

// Options shared by the report tests: the output frame, the base path of every report, text
// output, and the input name that the title blocks print.
pathscore_options base_options(const std::string& frame, const std::string& output_file,
                               const std::string& input) {
    pathscore_options options;
    options.set_output_CRF(frame);
    options.set_output_file(output_file);
    options.set_output_type("PS_text_file");
    options.set_trajectory_input_file(input);
    return options;
}

// Opens, writes and closes a writer around one trajectory report, then reads it back from the path
// the plan's names give. close comes first so the whole text is on disk.
std::string write_trajectory_report(const run_plan& plan, const trajectory_statistics& statistics) {
    pathscore_report_writer writer;
    writer.initialize(plan);
    writer.write_trajectory_report(statistics);
    writer.close();
    return read_text(plan.names().trajectory_report());
}

// Overload that builds the plan from the options alone, for tests that do not describe the input's
// contents.
std::string write_trajectory_report(const pathscore_options& options, const trajectory_statistics& statistics) {
    return write_trajectory_report(run_plan(options), statistics);
}

// Three LPH epochs that move up by 3 m and 4 m at one point: 7 m of trajectory.
const std::vector<epoch_values> lph_epochs = {
    {0.5, {45.0, 10.0, 100.0}, {1.0, -2.0, 0.25}, {10.0, 0.0, 0.0}, {}, {0.01, 0.02, 0.03}, {0.1, 0.2, 0.3}},
    {1.5, {45.0, 10.0, 103.0}, {1.0, -2.0, 0.25}, {10.0, 0.0, 0.0}, {}, {0.01, 0.02, 0.03}, {0.1, 0.2, 0.3}},
    {2.5, {45.0, 10.0, 107.0}, {1.0, -2.0, 0.25}, {10.0, 0.0, 0.0}, {}, {0.01, 0.02, 0.03}, {0.1, 0.2, 0.3}},
};

TEST(pathscore_report_writer, NED_trajectory_report_with_every_analysis) {
    test_support::temp_dir dir;
    pathscore_options options = base_options("NED_NED_HPR", dir.file("run"), "data/flight_ned.txt");
    options.nominal_freq_ = 1.0;
    options.data_gap_threshold_ = 0.5;
    options.position_stat_ON_ = true;
    options.position_length_ON_ = true;
    options.velocity_stat_ON_ = true;
    options.velocity_speed_ON_ = true;
    options.attitude_stat_ON_ = true;
    options.Cxx_analysis_ON_ = true;
    // Intervals of 1 s and 2 s: the second is a gap (2 − 1 > 0.5).
    const trajectory_statistics statistics = analyse(
        options,
        {{100.0, {10, 20, -5}, {3, 4, 0}, {90, 1, -2}, {0.5, 0.5, 1}, {0.01, 0.02, 0.03}, {0.1, 0.2, 0.3}},
         {101.0, {12, 20, -5}, {3, 4, 0}, {92, 1, -2}, {0.5, 0.5, 1}, {0.01, 0.02, 0.03}, {0.1, 0.2, 0.3}},
         {103.0, {12, 23, -1}, {3, 4, 0}, {92, 1, -2}, {0.5, 0.5, 1}, {0.01, 0.02, 0.03}, {0.1, 0.2, 0.3}}});
    // The position deviation rows leave the plus sign on: the fixed-notation rows after them and the
    // trajectory length carry it.
    EXPECT_EQ(write_trajectory_report(options, statistics), expected_report("trajectory_NED_NED_HPR_all.txt"));
}

TEST(pathscore_report_writer, LPH_trajectory_report_without_statistics_flags) {
    test_support::temp_dir dir;
    pathscore_options options = base_options("LPH_ENU_HPR", dir.file("run"), "flight.lph");
    options.nominal_freq_ = 1.0;
    options.data_gap_threshold_ = 0.5;
    // With only position_length_ON_, the 7 m length of lph_epochs is the only figure after the
    // header block.
    options.position_length_ON_ = true;
    // Only the header block and the trajectory length, in fixed notation without a sign.
    EXPECT_EQ(write_trajectory_report(options, analyse(options, lph_epochs)),
              expected_report("trajectory_LPH_ENU_HPR_no_statistics.txt"));
}

TEST(pathscore_report_writer, LPH_trajectory_report_with_speed_but_no_velocity_statistics) {
    test_support::temp_dir dir;
    pathscore_options options = base_options("LPH_ENU_HPR", dir.file("run"), "flight.lph");
    // 10 Hz with a 0.05 s threshold, so the 0.1 s steps between the three times are not gaps.
    options.nominal_freq_ = 10.0;
    options.data_gap_threshold_ = 0.05;
    options.position_stat_ON_ = true;
    options.velocity_speed_ON_ = true;
    options.Cxx_analysis_ON_ = true;
    // Latitude and longitude deviations are in the 1e-6 range and the height deviation is 0.5 m.
    // The second epoch moves latitude from 45.25 to 45.75 and the third keeps it there.
    const epoch_values first = {1234567.0, {45.25, -3.5, 100}, {3, 4, 0}, {}, {1e-6, 2e-6, 0.5}, {}, {}};
    epoch_values second = first;
    second.time = 1234567.1;
    second.pos[0] = 45.75;
    epoch_values third = second;
    third.time = 1234567.2;
    // Large times to the millisecond (regression: both printed 1.23457e+06); the speed row without a velocity
    // section; heights in metres.
    EXPECT_EQ(write_trajectory_report(options, analyse(options, {first, second, third})),
              expected_report("trajectory_LPH_ENU_HPR_position_speed.txt"));
}

TEST(pathscore_report_writer, LPH_trajectory_report_with_deviations_but_no_position_statistics) {
    test_support::temp_dir dir;
    pathscore_options options = base_options("LPH_ENU_HPR", dir.file("run"), "flight.lph");
    options.nominal_freq_ = 1.0;
    options.data_gap_threshold_ = 0.5;
    options.position_length_ON_ = true;
    options.velocity_stat_ON_ = true;
    options.attitude_stat_ON_ = true;
    options.Cxx_analysis_ON_ = true;
    // The velocity and attitude deviation rows follow the empty line with no column header and no sign.
    EXPECT_EQ(write_trajectory_report(options, analyse(options, lph_epochs)),
              expected_report("trajectory_LPH_ENU_HPR_deviations_without_position.txt"));
}

TEST(pathscore_report_writer, deviations_not_carried_by_the_trajectory_are_left_out) {
    test_support::temp_dir dir;
    pathscore_options options = base_options("NED_NED_HPR", dir.file("run"), "in.txt");
    options.nominal_freq_ = 1.0;
    options.data_gap_threshold_ = 0.5;
    options.position_stat_ON_ = true;
    options.attitude_stat_ON_ = true;
    options.Cxx_analysis_ON_ = true;
    // A trajectory that carries the velocity's deviations alone (the covariance analysis stays on), and whose
    // velocity is not analysed.
    input_contents carried;
    // -1 in every position-deviation column marks them absent from the input, while the velocity
    // deviations stay carried.
    for (std::int32_t& column : carried.std_position_columns) column = -1;
    carried.std_attitude = false;
    // The plan built from these contents decides which deviation rows the report carries, and
    // Cxx_analysis_ON_ stays set, as the next assertion checks.
    const run_plan plan(options, carried, nullptr, nullptr);
    ASSERT_TRUE(plan.options().Cxx_analysis_ON_);
    const std::string report = write_trajectory_report(plan, analyse(options, lph_epochs));
    // No STD_ row appears. Position and attitude deviations are not carried, and the velocity ones
    // are carried but velocity is not analysed.
    EXPECT_EQ(report.find("STD_"), std::string::npos);
    // The deviation part is the one empty line after the attitude rows.
    EXPECT_NE(report.find("\nRO (deg):      "), std::string::npos);
    // The report ends with the blank deviation line and its newline.
    EXPECT_EQ(report.substr(report.size() - 2), "\n\n");
}

TEST(pathscore_report_writer, frames_without_labels_keep_the_construction_labels) {
    test_support::temp_dir dir;
    // ECEF_ECEF_EXP has no labels of its own, so the LAT/LON/HEI and VE/VN/VU labels appear. The
    // sign after each label is the sign of the mean, and VN is '-' because its mean is −2 m/s.
    pathscore_options options = base_options("ECEF_ECEF_EXP", dir.file("run"), "in.txt");
    options.nominal_freq_ = 1.0;
    options.data_gap_threshold_ = 0.5;
    options.position_stat_ON_ = true;
    options.velocity_stat_ON_ = true;
    const std::string report = write_trajectory_report(options, analyse(options, lph_epochs));
    for (const char* label : {"\nLAT[deg]:      +", "\nLON[deg]:      +", "\nHEI[deg]:      +",
                              "\nVE (m/s):      +", "\nVN (m/s):      -", "\nVU (m/s):      +"}) {
        EXPECT_NE(report.find(label), std::string::npos) << label;
    }
}

// Two NED epochs compared with a reference at the origin: position differences (0.5, 1, −0.25) and
// (1.5, 1, 0.25) m, velocity differences (0.5, −0.5, 0) m/s; a 1 m deviation per axis gives G ≈ 30.7·I,
// inside H = 100·I, and every difference is inside G: both epochs are in normal operation.
TEST(pathscore_report_writer, NED_comparison_report_with_availability) {
    test_support::temp_dir dir;
    pathscore_options options = base_options("NED_NED_HPR", dir.file("run"), "data/flight_ned.txt");
    options.set_ref_sol_file("data/reference_ned.txt");
    options.external_assessment_ON_ = true;
    options.ext_position_stat_ON_ = true;
    options.ext_velocity_stat_ON_ = true;
    options.normalized_differences_H_ON_ = true;
    options.availability_test_ON_ = true;
    // Alarm-limit matrix H, 3×3 with 1-based indices and 100 on the diagonal.
    matrix_ge H(1, 3, 1, 3);
    for (int i = 1; i <= 3; ++i) H(i, i) = 100.0;
    options.set_alarm_limit_matrix(H);

    pathscore_comparer comparer;
    comparer.initialize(run_plan(options));
    tPVA_epoch R1;
    // The reference is the pair R1, R2, with R2 at time 10 and the positions and velocities of
    // both left at their defaults.
    tPVA_epoch R2;
    R2.time = 10.0;
    const double positions[2][3] = {{0.5, 1.0, -0.25}, {1.5, 1.0, 0.25}};
    for (int k = 0; k < 2; ++k) {
        tPVA_epoch E;
        E.time = 1.0 + k;
        for (int i = 0; i < 3; ++i) {
            E.pos[i] = positions[k][i];
            // The 1 m deviation on each axis gives the protection level G quoted above.
            E.std_pos[i] = 1.0;
        }
        E.vel[0] = 0.5;
        E.vel[1] = -0.5;
        tPVA_epoch result;
        // result receives the differences and is not used again. The comparer keeps its own
        // statistics, which the report reads.
        comparer.compare(E, R1, R2, result);
    }

    pathscore_report_writer writer;
    const run_plan plan(options);
    writer.initialize(plan);
    writer.write_comparison_report(comparer);
    writer.close();
    EXPECT_EQ(read_text(dir.file("run_COMPARER_REPORT.txt")), expected_report("comparison_NED_NED_HPR.txt"));
}

TEST(pathscore_report_writer, LPH_comparison_report_without_flags_has_only_its_header) {
    test_support::temp_dir dir;
    pathscore_options options = base_options("LPH_ENU_HPR", dir.file("run"), "flight.lph");
    options.set_ref_sol_file("reference.lph");
    pathscore_report_writer writer;
    const run_plan plan(options);
    writer.initialize(plan);
    // A default-constructed comparer that has seen no epochs. With no analysis switch on, only the
    // header block is written.
    writer.write_comparison_report(pathscore_comparer());
    writer.close();
    EXPECT_EQ(read_text(dir.file("run_COMPARER_REPORT.txt")),
              expected_report("comparison_LPH_ENU_HPR_no_flags.txt"));
}

TEST(pathscore_report_writer, G_normalized_section_has_rows_only_with_position_differences) {
    test_support::temp_dir dir;
    pathscore_options options = base_options("NED_NED_HPR", dir.file("run"), "in.txt");
    options.set_ref_sol_file("ref.txt");
    // Only the G-normalized differences are switched on, with no external assessment and no
    // compared epoch.
    options.normalized_differences_G_ON_ = true;
    pathscore_report_writer writer;
    const run_plan plan(options);
    writer.initialize(plan);
    writer.write_comparison_report(pathscore_comparer());
    writer.close();
    const std::string report = read_text(dir.file("run_COMPARER_REPORT.txt"));
    // Expected tail: the separator, the section title and the column header, with no rows after it
    // since nothing was compared.
    const std::string section = dashes_109 + "\n\nG-NORMALIZED DIFFERENCES STATISTICS:\n\n" + column_header;
    ASSERT_GE(report.size(), section.size());
    EXPECT_EQ(report.substr(report.size() - section.size()), section);
}

TEST(pathscore_report_writer, opens_the_residuals_and_redundancies_reports_only_when_asked) {
    struct flags_case {
        bool residuals_stat, residuals_plotting, redundancies_stat, redundancies_plotting;
        bool residuals_open, redundancies_open;
    };
    // Each case sets one flag. Either the statistics switch or the plotting switch opens the
    // matching report, and the other report stays closed.
    const flags_case cases[] = {
        {false, false, false, false, false, false}, {true, false, false, false, true, false},
        {false, true, false, false, true, false},   {false, false, true, false, false, true},
        {false, false, false, true, false, true},
    };
    for (const flags_case& c : cases) {
        test_support::temp_dir dir;
        pathscore_options options = base_options("NED_NED_HPR", dir.file("run"), "in.txt");
        options.residuals_stat_ON_ = c.residuals_stat;
        options.residuals_plotting_ON_ = c.residuals_plotting;
        options.redundancies_stat_ON_ = c.redundancies_stat;
        options.redundancies_plotting_ON_ = c.redundancies_plotting;
        pathscore_report_writer writer;
        const run_plan plan(options);
        writer.initialize(plan);
        // The trajectory and comparison reports open whatever the flags are.
        EXPECT_TRUE(writer.is_trajectory_report_open());
        EXPECT_TRUE(writer.is_comparison_report_open());
        EXPECT_EQ(writer.is_residuals_report_open(), c.residuals_open);
        EXPECT_EQ(writer.is_redundancies_report_open(), c.redundancies_open);
        writer.close();
        // close closes the reports, and a report that was never opened leaves no file behind.
        EXPECT_FALSE(writer.is_trajectory_report_open());
        EXPECT_EQ(std::filesystem::exists(dir.file("run_RESIDUALS.txt")), c.residuals_open);
        EXPECT_EQ(std::filesystem::exists(dir.file("run_REDUNDANCIES.txt")), c.redundancies_open);
    }
}

TEST(pathscore_report_writer, title_blocks_are_written_when_the_reports_open) {
    test_support::temp_dir dir;
    pathscore_options options = base_options("NED_NED_HPR", dir.file("run"), "in.txt");
    options.residuals_stat_ON_ = true;
    options.redundancies_plotting_ON_ = true;
    // The error probabilities appear in the redundancies title block in shortest form, 0.001 and
    // 0.2.
    options.type_I_error_probability_ = 0.001;
    options.type_II_error_probability_ = 0.2;
    pathscore_report_writer writer;
    const run_plan plan(options);
    writer.initialize(plan);
    // Closed without writing, so the files hold only what initialize wrote.
    writer.close();
    EXPECT_EQ(read_text(dir.file("run_REPORT.txt")),
              "*********************************\n** PATHSCORE REPORT  **\n*********************************\n\n");
    EXPECT_EQ(read_text(dir.file("run_COMPARER_REPORT.txt")),
              "*********************************\n*PATHSCORE COMPARISON *\n*********************************\n\n");
    EXPECT_EQ(
        read_text(dir.file("run_RESIDUALS.txt")),
        "*********************************\n*PATHSCORE RESIDUALS REPORT*\n*********************************\n\n"
        "PATHSCORE VERSION: 1.0\nDATA SET:                    in.txt\n");
    EXPECT_EQ(read_text(dir.file("run_REDUNDANCIES.txt")),
              "************************************\n*PATHSCORE REDUNDANCIES REPORT*\n"
              "************************************\n\n"
              "PATHSCORE VERSION: 1.0\nDATA SET:                    in.txt\n" +
                  dashes_109 +
                  "\n\nREDUNDANCIES PARAMETERS:\nType I  Errors probability: 0.001\n"
                  "Type II Errors probability: 0.2\n");
}

TEST(pathscore_report_writer, residuals_sections_follow_the_listed_files) {
    test_support::temp_dir dir;
    pathscore_options options = base_options("NED_NED_HPR", dir.file("run"), "in.txt");
    options.residuals_stat_ON_ = true;
    // Two residuals files are listed. Each write_residuals_report call takes the next one, and its
    // heading shows the file name without folder or extension.
    options.add_residuals_file("/data/runs/day1.res", 2);
    options.add_residuals_file("residuals", 1);
    pathscore_report_writer writer;
    const run_plan plan(options);
    writer.initialize(plan);

    trajectory_statistics statistics;
    // The two accumulators give the first section's rows RES #1 and RES #2, numbered from 1 in
    // vector order.
    std::vector<statistics_accumulator> residuals(2);
    residuals[0].add_counted_sample(1.0);
    residuals[0].add_counted_sample(3.0);
    residuals[1].add_counted_sample(-0.5);
    statistics.set_residuals(residuals);
    writer.write_residuals_report(statistics);
    // One default accumulator with no samples prints zeros in all six columns.
    statistics.set_residuals(std::vector<statistics_accumulator>(1));
    writer.write_residuals_report(statistics);
    // A third section has no file to describe.
    EXPECT_THROW(writer.write_residuals_report(statistics), e_any);
    writer.close();

    const std::string title =
        "*********************************\n*PATHSCORE RESIDUALS REPORT*\n*********************************\n\n"
        "PATHSCORE VERSION: 1.0\nDATA SET:                    in.txt\n";
    EXPECT_EQ(read_text(dir.file("run_RESIDUALS.txt")),
              title + dashes_109 + "\n\nRESIDUAL STATISTICS FILE day1\n\n" + column_header +
                  // 1 and 3: mean 2, deviation 1, RMS √5
                  "RES #1 :       +2.000000e+00 | +1.000000e+00 | +2.236068e+00 | +3.000000e+00 | +1.000000e+00 | "
                  "+2.000000e+00\n"
                  "RES #2 :       -5.000000e-01 | +0.000000e+00 | +5.000000e-01 | -5.000000e-01 | -5.000000e-01 | "
                  "+0.000000e+00\n" +
                  dashes_109 + "\n\nRESIDUAL STATISTICS FILE residuals\n\n" + column_header +
                  "RES #1 :       +0.000000e+00 | +0.000000e+00 | +0.000000e+00 | +0.000000e+00 | +0.000000e+00 | "
                  "+0.000000e+00\n");
}

TEST(pathscore_report_writer, redundancies_sections_write_the_non_centrality_once) {
    test_support::temp_dir dir;
    pathscore_options options = base_options("NED_NED_HPR", dir.file("run"), "in.txt");
    options.redundancies_stat_ON_ = true;
    options.type_I_error_probability_ = 0.001;
    options.type_II_error_probability_ = 0.2;
    // One redundancy file is given in slash form and one in backslash form, and both headings drop
    // the folder and the extension.
    options.add_redundancies_file("data/run1.red", 1);
    options.add_redundancies_file("D:\\runs\\run2.red", 1);
    pathscore_report_writer writer;
    const run_plan plan(options);
    writer.initialize(plan);

    statistics_accumulator redundancy;
    redundancy.add_counted_sample(0.25);
    statistics_accumulator controllability;
    controllability.add_counted_sample(8.0);
    statistics_accumulator sensitivity;
    sensitivity.add_counted_sample(4.0);
    // The first section call writes the non-centrality line with six significant digits, as
    // 4.13215, and the later calls do not repeat it.
    writer.begin_redundancies_section(4.132147);
    writer.write_redundancy_rows(1, redundancy, controllability, sensitivity);
    // Second section, for run2, with no rows written under it.
    writer.begin_redundancies_section(4.132147);
    // No listed file is left for a third section, so this call throws.
    EXPECT_THROW(writer.begin_redundancies_section(4.132147), e_any);
    writer.close();

    const std::string dashes_119(119, '-');
    const std::string text = read_text(dir.file("run_REDUNDANCIES.txt"));
    // Expected tail from the last title line on. The non-centrality appears once, then each
    // section's separator and name, and the column header shifted right by nine spaces to line up
    // with the longer row labels.
    const std::string body =
        "Type II Errors probability: 0.2\n"
        "Non-centrality parameter:   4.13215\n" +
        dashes_119 + "\n\nREDUNDANCY STATISTICS FILE run1\n\n" + std::string(9, ' ') + column_header +
        "RED #1:                 +2.500000e-01 | +0.000000e+00 | +2.500000e-01 | +2.500000e-01 | +2.500000e-01 | "
        "+0.000000e+00\n"
        "RED #1 Controllability: +8.000000e+00 | +0.000000e+00 | +8.000000e+00 | +8.000000e+00 | +8.000000e+00 | "
        "+0.000000e+00\n"
        "RED #1 Sensitivity:     +4.000000e+00 | +0.000000e+00 | +4.000000e+00 | +4.000000e+00 | +4.000000e+00 | "
        "+0.000000e+00\n"
        "\n" +
        dashes_119 + "\n\nREDUNDANCY STATISTICS FILE run2\n\n";
    ASSERT_GE(text.size(), body.size());
    EXPECT_EQ(text.substr(text.size() - body.size()), body);
}

TEST(pathscore_report_writer, section_names_drop_the_folder_and_the_extension) {
    // section_name drops everything up to the last / or \, then the last dot and what follows it.
    // A dot in a folder name is ignored, and a name starting with a dot becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/runs/day1.res", "day1"}, {"D:\\runs\\day1.res", "day1"},
        {"residuals", "residuals"},      {"a.b.c", "a.b"},
        {"dir.v2/file", "file"},         {"runs/.hidden", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(pathscore_report_writer::section_name(path), name) << path;
}

TEST(pathscore_report_writer, a_report_that_cannot_be_created_fails_naming_its_path) {
    test_support::temp_dir dir;
    // run_REPORT.txt cannot be created because the folder it would go in does not exist.
    const pathscore_options options = base_options("NED_NED_HPR", dir.file("missing/run"), "in.txt");
    pathscore_report_writer writer;
    try {
        // The plan is built inside try, so a failure from either it or initialize is caught, and
        // the message must name the report's path.
        const run_plan plan(options);
        writer.initialize(plan);
        FAIL() << "initialize succeeded";
    } catch (const e_any& failure) {
        EXPECT_NE(std::string(failure.what()).find(dir.file("missing/run_REPORT.txt")), std::string::npos)
            << failure.what();
    }
}

}  // namespace
