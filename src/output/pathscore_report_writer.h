#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "output/report_text_stream.h"

class pathscore_comparer;
class run_plan;
class redundancy_parameter;
class statistics_accumulator;
class trajectory_statistics;

/// Writes the four text reports of a run, each named after the options' output file path plus a suffix:
/// the trajectory report ("_REPORT.txt"), the comparison report ("_COMPARER_REPORT.txt") and, when their
/// analysis or plotting is on, the residuals report ("_RESIDUALS.txt") and the redundancies report
/// ("_REDUNDANCIES.txt"). The title blocks are written when the files are opened; the bodies come at the
/// end of the run from copies of the analysis results. Each report keeps its own number format state, which
/// carries from line to line (see report_text_stream): the bodies rely on it.
class pathscore_report_writer {
public:
    static constexpr const char* version = "1.0";

    /// Labels of the frames other than "LPH_ENU_HPR" and "NED_NED_HPR"; opens nothing.
    pathscore_report_writer();

    /// Keeps the plan link (not owned; it must outlive the writer's use), chooses the row labels from the
    /// output frame, opens the trajectory and comparison reports, the residuals report when the residuals
    /// are analysed and the redundancies report when the redundancies are, and writes their title blocks.
    /// Throws e_IO naming the path of a report that cannot be created (reports opened before it stay open
    /// until close).
    void initialize(const run_plan& plan);

    /// Writes the body of the trajectory report from the statistics of the input trajectory: data set,
    /// time span (s), frequencies (Hz), epochs and data gaps, then the statistics rows of the analyses that
    /// are switched on and the trajectory length (m). Called once, after processing.
    void write_trajectory_report(const trajectory_statistics& statistics);
    /// Writes the body of the comparison report from the comparer's statistics: position (m), velocity
    /// (m/s) and attitude (deg) differences and distances, the G- and H-normalized differences and the
    /// availability rates (fractions of the compared epochs, 0 to 1). Called once, after the trajectory
    /// report.
    void write_comparison_report(const pathscore_comparer& comparer);
    /// Appends the section of the next residuals input file of the options (the n-th call describes the
    /// n-th file of `residuals_files_`): one statistics row per accumulator of the statistics' residuals
    /// list. Throws e_algorithm when every listed file already has its section. Writes nothing when the
    /// report is not open.
    void write_residuals_report(const trajectory_statistics& statistics);
    /// The same from one accumulator per parameter of the file.
    void write_residuals_report(const std::vector<statistics_accumulator>& residuals);

    /// Appends the section of the next redundancies input file of the options (the n-th call describes the
    /// n-th file of `redundancies_files_`) from the statistics' redundancies list: on the first call only,
    /// the non-centrality parameter δ0 of the list's first entry (of the options' type I and type II error
    /// probabilities when the list is empty); then, per parameter, the statistics rows of its redundancy
    /// numbers, controllability and sensitivity (dimensionless). Throws e_algorithm when every listed file
    /// already has its section, and e_any "Type error values not set." for an entry whose type errors were
    /// never set (the section is then left cut short). Writes nothing when the report is not open.
    void write_redundancies_report(const trajectory_statistics& statistics);
    /// The same from one entry per parameter of the file.
    void write_redundancies_report(const std::vector<redundancy_parameter>& redundancies);

    // The two steps of write_redundancies_report: the section of the n-th file of `redundancies_files_`
    // starts with begin_redundancies_section(), which writes the non-centrality parameter once per run, then
    // write_redundancy_rows() once per parameter.

    /// Starts the section of the next redundancies input file: on the first call only, the line
    /// "Non-centrality parameter:   " with non_centrality (the number format the report is in); then the
    /// separator and the "REDUNDANCY STATISTICS FILE " line with the file's section name. Throws
    /// e_algorithm when every listed file already has its section. Writes nothing when the report is not
    /// open.
    void begin_redundancies_section(double non_centrality);
    /// Writes the rows of redundancy parameter k (1-based) of the current section: the column header, the
    /// statistics rows of its redundancy numbers, controllability and sensitivity, and an empty line.
    void write_redundancy_rows(unsigned k, const statistics_accumulator& redundancy,
                               const statistics_accumulator& controllability,
                               const statistics_accumulator& sensitivity);

    /// Closes the four reports, each if open. Throws e_IO naming the first report whose content could not
    /// all be written; the others are closed all the same.
    void close();

    /// Whether the trajectory report is open.
    bool is_trajectory_report_open() const { return trajectory_report_.is_open(); }
    /// Whether the comparison report is open.
    bool is_comparison_report_open() const { return comparison_report_.is_open(); }
    /// Whether the residuals report is open.
    bool is_residuals_report_open() const { return residuals_report_.is_open(); }
    /// Whether the redundancies report is open.
    bool is_redundancies_report_open() const { return redundancies_report_.is_open(); }

    /// The section name of a residuals or redundancies input path: the text after the last "/" or "\",
    /// without what follows its last "." ("/data/runs/day1.res" and "D:\runs\day1.res" give "day1").
    static std::string section_name(const std::string& path);

private:
    /// Writes one statistics row: the label, then MEAN, STD, RMS, MAX, MIN and RANGE of the accumulator
    /// separated by " | ", in the report's current number format, and an end of line.
    static void write_row_numbers(report_text_stream& out, std::string_view label,
                                  const statistics_accumulator& a);
    /// A statistics row in scientific notation with the plus sign and precision 6 (set on the stream).
    static void write_row(report_text_stream& out, std::string_view label, const statistics_accumulator& a);
    /// The column header line after `indent` blanks.
    static void write_column_header(report_text_stream& out, int indent);
    /// A line of `count` dashes.
    static void write_dashes(report_text_stream& out, int count);

    /// The dashes, the section's title line, an empty line and the column header.
    static void write_section_start(report_text_stream& out, std::string_view title);

    void write_trajectory_title();
    // The parts of write_trajectory_report: the header values, the statistics rows, the rows of the
    // standard deviations.
    void write_trajectory_header(const trajectory_statistics& s);
    void write_trajectory_rows(const trajectory_statistics& s);
    void write_standard_deviation_rows(const trajectory_statistics& s);

    void write_comparison_title();
    // The parts of write_comparison_report: the rows of the differences, a normalized section (G or H)
    // and the integrity assessment.
    using normalized_difference_getter = statistics_accumulator (pathscore_comparer::*)(int) const;
    /// Row labels of the position differences (metres in every frame).
    std::array<std::string, 3> difference_position_labels() const;
    void write_difference_rows(const pathscore_comparer& c);
    void write_normalized_section(std::string_view title, const pathscore_comparer& c,
                                  normalized_difference_getter difference, const statistics_accumulator& distance);
    void write_integrity_assessment(const pathscore_comparer& c);
    void write_residuals_title();
    void write_redundancies_title();

    report_text_stream trajectory_report_;
    report_text_stream comparison_report_;
    report_text_stream residuals_report_;
    report_text_stream redundancies_report_;

    const run_plan* plan_ = nullptr;

    // Row labels of the output frame: position components, the unit of each position row, velocity
    // components.
    std::array<std::string, 3> position_labels_;
    std::array<std::string, 3> position_units_;
    std::array<std::string, 3> velocity_labels_;

    unsigned residuals_file_index_ = 0;
    unsigned redundancies_file_index_ = 0;
    bool first_redundancy_ = true;
};
