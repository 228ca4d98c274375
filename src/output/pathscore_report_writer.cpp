/*
 * Writes a run's statistics reports as aligned text tables: a trajectory report, a comparison
 * report and, when the plan analyses them, residuals and redundancies reports. initialize must
 * come first. It stores the plan, picks row labels and units for the output frame, opens the
 * reports and writes their titles. After processing, the write_*_report methods read statistics
 * accumulators and print one row per quantity (mean, std, rms, max, min, range) under a shared
 * column header, switching the stream's notation, sign and precision block by block. Residuals and
 * redundancies are reported one section per file listed in the options, in order, tracked by
 * counters; close closes all four.
 */
#include "output/pathscore_report_writer.h"

#include "contract.h"
#include "close_every.h"
#include "e_any.h"
#include "file_path.h"
#include "analysis/pathscore_comparer.h"
#include "plan/run_plan.h"
#include "analysis/redundancy_parameter.h"
#include "analysis/statistics_accumulator.h"
#include "analysis/trajectory_statistics.h"

namespace {

constexpr const char* class_name = "pathscore_report_writer";

// Width of a row label: with the 13 characters of a number in "%+e", each " | " of a row then falls under a
// "|" of the column header.
constexpr std::size_t label_width = 15;

// Dash counts of the separator lines: the first for trajectory, comparison and residuals sections,
// the wider one before each redundancy section.
constexpr int separator_length = 109;
constexpr int redundancies_separator_length = 119;

// The label followed by blanks up to the width of the row labels (at least one blank).
std::string padded_label(std::string label) {
    // Example: "NORTH(m):" has 9 characters, becomes 10 with the blank and is padded to 15; a
    // label of 14 or more keeps only the one blank and pushes its row right.
    label.push_back(' ');
    if (label.size() < label_width) label.append(label_width - label.size(), ' ');
    return label;
}

}  // namespace

// Defaults kept for any frame other than LPH_ENU_HPR and NED_NED_HPR, which initialize leaves
// unchanged.
pathscore_report_writer::pathscore_report_writer()
    : position_labels_{"LAT", "LON", "HEI"},
      position_units_{"[deg]", "[deg]", "[deg]"},
      velocity_labels_{"VE", "VN", "VU"} {}

void pathscore_report_writer::initialize(const run_plan& plan) {
    // Stored first because the residuals and redundancies titles below read the options through
    // plan_.
    plan_ = &plan;
    const frame_code frame = plan.output_frame();
    if (frame == frame_code::LPH_ENU_HPR) {
        position_labels_ = {"LAT", "LON", "HEI"};
        // Latitude and longitude are angles, the height a length.
        position_units_ = {"(deg)", "(deg)", "(m)"};
        velocity_labels_ = {"VE", "VN", "VU"};
    } else if (frame == frame_code::NED_NED_HPR) {
        position_labels_ = {"NORTH", "EAST", "DOWN"};
        position_units_ = {"(m)", "(m)", "(m)"};
        velocity_labels_ = {"VN", "VE", "VD"};
    }

    const output_names& names = plan.names();
    // The trajectory and comparison reports are opened on every run; the other two only when the
    // plan analyses residuals or redundancies.
    trajectory_report_.open(names.trajectory_report());
    write_trajectory_title();
    comparison_report_.open(names.comparison_report());
    write_comparison_title();
    if (plan.residuals_analysed()) {
        residuals_report_.open(names.residuals_report());
        write_residuals_title();
    }
    if (plan.redundancies_analysed()) {
        redundancies_report_.open(names.redundancies_report());
        write_redundancies_title();
    }
}

void pathscore_report_writer::write_row_numbers(report_text_stream& out, std::string_view label,
                                                const statistics_accumulator& a) {
    // Numbers print in whatever notation, sign and precision the stream holds at the time; this
    // method sets none of them.
    out << label << a.get_mean() << " | " << a.get_std() << " | " << a.get_rms() << " | " << a.get_max() << " | "
        << a.get_min() << " | " << a.get_range();
    out.end_line();
}

void pathscore_report_writer::write_row(report_text_stream& out, std::string_view label,
                                        const statistics_accumulator& a) {
    // These settings stay on the stream after the row, which is why callers clear showpos before
    // printing their own labels or numbers.
    out.scientific().showpos(true).precision(6);
    write_row_numbers(out, label, a);
}

void pathscore_report_writer::write_column_header(report_text_stream& out, int indent) {
    // indent is 20 under the 15-character row labels and 29 under the longer redundancy labels.
    out << std::string(static_cast<std::size_t>(indent), ' ')
        << "MEAN     |      STD      |      RMS      |      MAX      |      MIN      |     RANGE     ";
    out.end_line();
}

void pathscore_report_writer::write_dashes(report_text_stream& out, int count) {
    out << std::string(static_cast<std::size_t>(count), '-');
    out.end_line();
}

void pathscore_report_writer::write_trajectory_title() {
    auto& out = trajectory_report_;
    out << "*********************************\n"
           "** PATHSCORE REPORT  **\n"
           "*********************************\n"
           "\n";
}

void pathscore_report_writer::write_comparison_title() {
    auto& out = comparison_report_;
    out << "*********************************\n"
           "*PATHSCORE COMPARISON *\n"
           "*********************************\n"
           "\n";
}

void pathscore_report_writer::write_residuals_title() {
    auto& out = residuals_report_;
    out << "*********************************\n"
           "*PATHSCORE RESIDUALS REPORT*\n"
           "*********************************\n"
           "\n";
    // These titles carry the version and data set themselves, while the trajectory report gets
    // them later from write_trajectory_header.
    out << "PATHSCORE VERSION: " << version;
    out.end_line();
    out << "DATA SET:                    " << plan_->options().get_trajectory_input_file();
    out.end_line();
}

void pathscore_report_writer::write_redundancies_title() {
    auto& out = redundancies_report_;
    out << "************************************\n"
           "*PATHSCORE REDUNDANCIES REPORT*\n"
           "************************************\n"
           "\n";
    out << "PATHSCORE VERSION: " << version;
    out.end_line();
    out << "DATA SET:                    " << plan_->options().get_trajectory_input_file();
    out.end_line();
    write_dashes(out, separator_length);
    out.end_line();
    out << "REDUNDANCIES PARAMETERS:";
    out.end_line();
    // Printed in the stream's initial number format, since no row has changed it yet during
    // initialize.
    out << "Type I  Errors probability: " << plan_->options().type_I_error_probability_;
    out.end_line();
    out << "Type II Errors probability: " << plan_->options().type_II_error_probability_;
    out.end_line();
}

void pathscore_report_writer::write_section_start(report_text_stream& out, std::string_view title) {
    write_dashes(out, separator_length);
    out.end_line();
    out << title;
    // The second line end leaves a blank line between the title and the column header.
    out.end_line().end_line();
    write_column_header(out, 20);
}

void pathscore_report_writer::write_trajectory_report(const trajectory_statistics& s) {
    // Calling before initialize fails this requirement, since every later step reads the options
    // through plan_.
    PS_REQUIRE(plan_ != nullptr);
    const pathscore_options& o = plan_->options();
    auto& out = trajectory_report_;

    write_trajectory_header(s);
    // The heading and column header appear only when a statistics table follows; the length line
    // can still appear without them.
    if (o.position_stat_ON_ || o.velocity_stat_ON_ || o.attitude_stat_ON_)
        write_section_start(out, "TRAJECTORY STATISTICS: ");
    write_trajectory_rows(s);
    // Clears the sign that write_row leaves on, so the length line prints without a forced +.
    out.showpos(false);
    if (o.Cxx_analysis_ON_) write_standard_deviation_rows(s);

    if (o.position_length_ON_) {
        write_dashes(out, separator_length);
        out.end_line();
        out.fixed().precision(6);
        // Fixed with 6 decimals: 1234.5 prints as 1234.500000 m.
        out << "Total trajectory length: " << s.get_trajectory_length() << " m";
        out.end_line();
    }
}

void pathscore_report_writer::write_trajectory_header(const trajectory_statistics& s) {
    const pathscore_options& o = plan_->options();
    auto& out = trajectory_report_;
    // Header values: whatever number format the report is in (the initial one on the only call).
    out << "PATHSCORE VERSION: " << version;
    out.end_line();
    out << "DATA SET:                    " << o.get_trajectory_input_file();
    out.end_line().end_line();
    // The times to the millisecond, whatever their size (Unix times have ten digits before the point); the
    // rows after them keep the report's format.
    const report_text_stream::notation notation = out.get_notation();
    const int precision = out.get_precision();
    out.fixed().precision(3);
    out << "INITIAL TIME (s):            " << s.get_first_epoch_time();
    out.end_line();
    out << "FINAL TIME (s):              " << s.get_last_epoch_time();
    out.end_line().end_line();
    // Precision is restored before notation; a report that was in fixed notation stays fixed, and
    // the other two are switched back explicitly.
    out.precision(precision);
    if (notation == report_text_stream::notation::general) out.general();
    if (notation == report_text_stream::notation::scientific) out.scientific();
    out << "NOMINAL DATA FREQUENCY (Hz): " << o.nominal_freq_;
    out.end_line();
    // The reciprocal of the mean epoch interval: a mean of 0.01 s prints as 100 Hz.
    out << "MEAN DATA FREQUENCY (Hz):    " << 1.0 / s.get_mean_interval();
    out.end_line().end_line();
    const statistics_accumulator gaps = s.get_data_gaps();
    // Epochs are one more than intervals: 99 intervals mean 100 epochs.
    out << "NUMBER OF EPOCHS:            " << s.get_interval_count() + 1;
    out.end_line();
    out << "NUMBER OF GAPS:              " << gaps.get_count();
    out.end_line();
    out << "MEAN INTERVAL DATA GAP (s):  " << gaps.get_mean();
    out.end_line();
    out << "MAX INTERVAL DATA GAP (s):   " << gaps.get_max();
    out.end_line();
    out << "MIN INTERVAL DATA GAP (s):   " << gaps.get_min();
    out.end_line();
}

void pathscore_report_writer::write_trajectory_rows(const trajectory_statistics& s) {
    const pathscore_options& o = plan_->options();
    auto& out = trajectory_report_;
    if (o.position_stat_ON_) {
        for (int k = 1; k <= 3; ++k) {
            // Label, unit and colon with no blanks, e.g. "LAT(deg):" for LPH_ENU_HPR, then padded
            // to the 15-character width.
            write_row(out, padded_label(position_labels_[k - 1] + position_units_[k - 1] + ":"),
                      s.get_position(k));
        }
    }
    if (o.velocity_stat_ON_) {
        // A two-letter velocity label plus this literal makes exactly 15 characters, as the speed
        // and attitude literals do, so no padding is needed.
        for (int k = 1; k <= 3; ++k) write_row(out, velocity_labels_[k - 1] + " (m/s):      ", s.get_velocity(k));
    }
    if (o.velocity_speed_ON_) write_row(out, "SPEED (m/s):   ", s.get_speed());
    if (o.attitude_stat_ON_) {
        write_row(out, "HE (deg):      ", s.get_attitude(1));
        write_row(out, "PI (deg):      ", s.get_attitude(2));
        write_row(out, "RO (deg):      ", s.get_attitude(3));
    }
}

void pathscore_report_writer::write_standard_deviation_rows(const trajectory_statistics& s) {
    const pathscore_options& o = plan_->options();
    auto& out = trajectory_report_;
    out.end_line();
    out.showpos(false);
    // Only the position table gets its own column header; the velocity and attitude rows follow
    // without a new one.
    if (o.position_stat_ON_ && plan_->trajectory().std_position()) {
        write_column_header(out, 20);
        for (int k = 1; k <= 3; ++k) {
            write_row(out, padded_label("STD_" + position_labels_[k - 1] + position_units_[k - 1] + ":"),
                      s.get_std_position(k));
        }
    }
    // The standard deviations of velocity and attitude are small: fixed notation with 11 decimals, the
    // sign setting left as the rows above left it.
    if (o.velocity_stat_ON_ && plan_->trajectory().std_velocity) {
        for (int k = 1; k <= 3; ++k) {
            out.fixed().precision(11);
            // write_row_numbers is used instead of write_row, which would replace this fixed
            // format with scientific.
            write_row_numbers(out, "STD_" + velocity_labels_[k - 1] + " (m/s):  ", s.get_std_velocity(k));
        }
    }
    if (o.attitude_stat_ON_ && plan_->trajectory().std_attitude) {
        static constexpr const char* labels[3] = {"STD_HE (deg):  ", "STD_PI (deg):  ", "STD_RO (deg):  "};
        for (int k = 1; k <= 3; ++k) {
            out.fixed().precision(11);
            write_row_numbers(out, labels[k - 1], s.get_std_attitude(k));
        }
    }
}

void pathscore_report_writer::write_comparison_report(const pathscore_comparer& c) {
    PS_REQUIRE(plan_ != nullptr);
    const pathscore_options& o = plan_->options();
    auto& out = comparison_report_;

    out << "PATHSCORE VERSION:   " << version;
    out.end_line();
    out << "INPUT TRAJECTORY DATA SET:     " << o.get_trajectory_input_file();
    out.end_line();
    out << "REFERENCE TRAJECTORY DATA SET: " << o.get_ref_sol_file();
    out.end_line();
    // Both comparative time lines print a dash rather than a time.
    out << "INITIAL COMPARATIVE TIME:      "
        << "-";
    out.end_line();
    out << "FINAL COMPARATIVE TIME:        "
        << "-";
    out.end_line();

    if (o.ext_position_stat_ON_ || o.ext_velocity_stat_ON_ || o.ext_attitude_stat_ON_)
        write_section_start(out, "DIFFERENCES STATISTICS: ");
    write_difference_rows(c);
    // G comes before H here, while the per-epoch records are written H before G; each section
    // appears only when its switch is on.
    if (o.normalized_differences_G_ON_) {
        write_normalized_section("G-NORMALIZED DIFFERENCES STATISTICS:", c,
                                 &pathscore_comparer::get_normalized_G_difference,
                                 c.get_normalized_G_distance());
    }
    if (o.normalized_differences_H_ON_) {
        write_normalized_section("H-NORMALIZED DIFFERENCES STATISTICS:", c,
                                 &pathscore_comparer::get_normalized_H_difference,
                                 c.get_normalized_H_distance());
    }
    // Only the availability-test switch adds this section; the Stanford plotting switch, which
    // also enables the integrity records, does not.
    if (o.availability_test_ON_) write_integrity_assessment(c);
}

std::array<std::string, 3> pathscore_report_writer::difference_position_labels() const {
    // Position differences are metres in every frame.
    return {position_labels_[0] + " (m):     ", position_labels_[1] + " (m):      ",
            position_labels_[2] + " (m):      "};
}

void pathscore_report_writer::write_difference_rows(const pathscore_comparer& c) {
    const pathscore_options& o = plan_->options();
    auto& out = comparison_report_;
    if (o.ext_position_stat_ON_) {
        const std::array<std::string, 3> labels = difference_position_labels();
        for (int k = 1; k <= 3; ++k) write_row(out, labels[k - 1], c.get_position_difference(k));
    }
    if (o.ext_velocity_stat_ON_) {
        for (int k = 1; k <= 3; ++k) {
            write_row(out, velocity_labels_[k - 1] + " (m/s):      ", c.get_velocity_difference(k));
        }
    }
    if (o.ext_attitude_stat_ON_) {
        write_row(out, "HE (deg):      ", c.get_attitude_difference(1));
        write_row(out, "PI (deg):      ", c.get_attitude_difference(2));
        write_row(out, "RO (deg):      ", c.get_attitude_difference(3));
    }
    // The distance rows follow all component rows, each gated by the same switch as its
    // components.
    if (o.ext_position_stat_ON_) write_row(out, "DIST_POS (m):  ", c.get_DIST_POS());
    if (o.ext_velocity_stat_ON_) write_row(out, "DIST_VEL (m/s):", c.get_DIST_VEL());
    if (o.ext_attitude_stat_ON_) write_row(out, "DIST_ATT (deg):", c.get_DIST_ATT());
}

void pathscore_report_writer::write_normalized_section(std::string_view title, const pathscore_comparer& c,
                                                       normalized_difference_getter difference,
                                                       const statistics_accumulator& distance) {
    auto& out = comparison_report_;
    write_section_start(out, title);
    // The heading and column header stay even when position statistics are off, leaving a table
    // with no rows.
    if (!plan_->options().ext_position_stat_ON_) return;
    const std::array<std::string, 3> labels = difference_position_labels();
    // difference points to one of the comparer's normalized getters and is called for components 1
    // to 3.
    for (int k = 1; k <= 3; ++k) write_row(out, labels[k - 1], (c.*difference)(k));
    write_row(out, "DIST_POS (m):  ", distance);
}

void pathscore_report_writer::write_integrity_assessment(const pathscore_comparer& c) {
    auto& out = comparison_report_;
    // Rates are fractions of the compared epochs, 0 to 1.
    out.fixed().showpos(false).precision(5);
    write_dashes(out, separator_length);
    out.end_line();
    out << "INTEGRITY ASSESMENT ";
    out.end_line().end_line();
    out << "NED (3D) availability test (Dx = error, G = protection level matrix, H = alarm limit matrix): ";
    out.end_line().end_line();
    out << "Rate of Normal Operation  (Dx < G < H): " << c.get_normal_operation().get_mean()
        << "  (Nominal Operations) ";
    out.end_line();
    out << "Rate of False Alarm       (Dx < H < G): " << c.get_false_alarm().get_mean()
        << "  (System Unavailable) ";
    out.end_line();
    out << "Rate of Fault Detection   (Dx & G > H): " << c.get_fault_detection().get_mean()
        << "  (System Unavailable) ";
    out.end_line();
    out << "Rate of Loss of integrity (Dx > G)    : " << c.get_loss_of_integrity().get_mean()
        << "  (Misleading Operations) ";
    out.end_line();
    out << "Rate of Missed Detection  (G < H < Dx): " << c.get_missed_detection().get_mean()
        << "  (Hazardously Operations) ";
    out.end_line();
}

// The section is named by the stem that split_path gives for the listed file path, not by the full
// path.
std::string pathscore_report_writer::section_name(const std::string& path) { return split_path(path).stem(); }

void pathscore_report_writer::write_residuals_report(const trajectory_statistics& s) {
    write_residuals_report(s.get_residuals());
}

void pathscore_report_writer::write_residuals_report(const std::vector<statistics_accumulator>& residuals) {
    PS_REQUIRE(plan_ != nullptr);
    const std::vector<std::string> files = plan_->options().get_residuals_files();
    // Each call takes the next residuals file of the options in order; one call beyond the listed
    // files throws.
    if (residuals_file_index_ >= files.size()) {
        throw e_algorithm("No residuals file left to report: the options list " + std::to_string(files.size()) +
                              " residuals file(s), all reported.",
                          class_name, "write_residuals_report");
    }
    const std::string name = section_name(files[residuals_file_index_]);
    // Advanced before the open check, so calls stay paired with their files even when the
    // residuals report is not open.
    ++residuals_file_index_;

    auto& out = residuals_report_;
    if (!out.is_open()) return;
    write_dashes(out, separator_length);
    out.end_line();
    out << "RESIDUAL STATISTICS FILE ";
    out.showpos(false);
    out << name;
    out.end_line().end_line();
    write_column_header(out, 20);
    unsigned k = 0;
    for (const statistics_accumulator& residual : residuals) {
        ++k;
        // write_row leaves showpos on, so it is cleared before each label; otherwise the counter
        // would print as +2. "RES #1 :       " fills the 15-character label width.
        out.showpos(false);
        out << "RES #" << k << " :       ";
        write_row(out, "", residual);
    }
}

void pathscore_report_writer::write_redundancies_report(const trajectory_statistics& s) {
    write_redundancies_report(s.get_redundancies());
}

void pathscore_report_writer::write_redundancies_report(const std::vector<redundancy_parameter>& d) {
    double non_centrality = 0.0;
    if (!d.empty()) {
        // With parameters present, the first one's non-centrality is used;
        // begin_redundancies_section prints it only before the first section of the run.
        non_centrality = d.front().get_non_centrality();
    } else if (plan_ != nullptr) {
        // A file without parameters still states the test's non-centrality when it comes first.
        redundancy_parameter parameter;
        parameter.set_type_errors(plan_->options().type_I_error_probability_, plan_->options().type_II_error_probability_);
        non_centrality = parameter.get_non_centrality();
    }
    begin_redundancies_section(non_centrality);
    unsigned k = 0;
    for (const redundancy_parameter& parameter : d) {
        ++k;
        write_redundancy_rows(k, parameter.get_redundancy(), parameter.get_controllability(),
                              parameter.get_sensitivity());
    }
}

void pathscore_report_writer::begin_redundancies_section(double non_centrality) {
    PS_REQUIRE(plan_ != nullptr);
    const std::vector<std::string> files = plan_->options().get_redundancies_files();
    // Same pairing as for residuals: one section per listed redundancies file, in order, and a
    // further call throws before writing anything.
    if (redundancies_file_index_ >= files.size()) {
        throw e_algorithm("No redundancies file left to report: the options list " + std::to_string(files.size()) +
                              " redundancies file(s), all reported.",
                          class_name, "begin_redundancies_section");
    }
    const std::string name = section_name(files[redundancies_file_index_]);

    auto& out = redundancies_report_;
    if (first_redundancy_) {
        // Once per run, at the head of the first section.
        out << "Non-centrality parameter:   " << non_centrality;
        out.end_line();
        first_redundancy_ = false;
    }
    ++redundancies_file_index_;
    write_dashes(out, redundancies_separator_length);
    out.end_line();
    out << "REDUNDANCY STATISTICS FILE ";
    out.showpos(false);
    out << name;
    out.end_line().end_line();
}

void pathscore_report_writer::write_redundancy_rows(unsigned k, const statistics_accumulator& redundancy,
                                                    const statistics_accumulator& controllability,
                                                    const statistics_accumulator& sensitivity) {
    auto& out = redundancies_report_;
    // Each parameter repeats the column header, indented 29 for the redundancy labels, which are
    // longer than the 15-character width.
    write_column_header(out, 29);
    out.showpos(false);
    out << "RED #" << k << ":                 ";
    write_row(out, "", redundancy);
    // Cleared before each label because the previous write_row turned the sign on.
    out.showpos(false);
    out << "RED #" << k << " Controllability: ";
    write_row(out, "", controllability);
    out.showpos(false);
    out << "RED #" << k << " Sensitivity:     ";
    write_row(out, "", sensitivity);
    // A blank line closes each parameter's three rows.
    out.end_line();
}

void pathscore_report_writer::close() {
    // All four reports are passed, including any that were never opened.
    close_every({&trajectory_report_, &comparison_report_, &residuals_report_, &redundancies_report_});
}
