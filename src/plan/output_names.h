#pragma once

#include <string>

#include "options/option_codes.h"

class pathscore_options;

/// The name of every output file of a run: the options' output file (the root, a path prefix) followed by
/// a suffix that says what the file holds. The speed, differences and plot-data files end in ".txt" or
/// ".bin" with the output format; the other files are always text.
class output_names {
public:
    /// Names under `root` for record files in `format`.
    output_names(std::string root, output_format format);
    /// Names under the options' output file for their output format.
    explicit output_names(const pathscore_options& options);

    const std::string& root() const { return root_; }

    /// The files of a fleet (`pathscore batch` and `pathscore merge`: the fleet summary, its table, its page
    /// and the page's figures) in the fleet's folder, null-terminated. No output of a run may have one of
    /// these names: a run whose prefix is "FLEET" would otherwise write over a fleet's files.
    static constexpr const char* fleet_file_names[] = {
        "FLEET_SUMMARY.json",       "FLEET_RUNS.csv",        "FLEET_REPORT.html",    "FLEET_REPORT_FIGURES.plt",
        "FLEET_REPORT_gnuplot.log", "FLEET_REPORT_runs.dat", "FLEET_REPORT_cdf.dat", "FLEET_REPORT_r95.png",
        "FLEET_REPORT_cdf.png",     nullptr};
    /// True for a file name (without folder) of fleet_file_names.
    static bool is_fleet_file_name(const std::string& name);

    std::string trajectory_report() const { return root_ + "_REPORT.txt"; }
    std::string comparison_report() const { return root_ + "_COMPARER_REPORT.txt"; }
    std::string residuals_report() const { return root_ + "_RESIDUALS.txt"; }
    std::string redundancies_report() const { return root_ + "_REDUNDANCIES.txt"; }
    std::string summary_json() const { return root_ + "_SUMMARY.json"; }
    std::string summary_text() const { return root_ + "_SUMMARY.txt"; }

    std::string speed() const { return root_ + "_SPEED" + extension(); }
    std::string differences() const { return root_ + "_DIFF" + extension(); }
    std::string normalized_H() const { return root_ + "_DIFF_NORM_H.txt"; }
    std::string normalized_G() const { return root_ + "_DIFF_NORM_G.txt"; }
    std::string integrity() const { return root_ + "_INTEGRITY.txt"; }
    /// The pairs of the relative errors, one a line (relative_record_writer).
    std::string relative_errors() const { return root_ + "_RELATIVE.txt"; }

    std::string trajectory_data() const { return root_ + "_TRAJ_DATA" + extension(); }
    std::string reference_data() const { return root_ + "_REF_DATA" + extension(); }

    std::string main_script() const { return root_ + "_PLOT.plt"; }
    std::string residuals_script() const { return root_ + "_RES_PLOT.plt"; }
    std::string redundancies_script() const { return root_ + "_RED_PLOT.plt"; }

    // The run's page (html_report_ON) and what it is drawn from.
    std::string html_page() const { return root_ + "_REPORT.html"; }
    std::string figures_script() const { return root_ + "_REPORT_FIGURES.plt"; }
    std::string gnuplot_log() const { return root_ + "_REPORT_gnuplot.log"; }
    std::string figure_errors_data() const { return root_ + "_REPORT_errors.dat"; }
    std::string figure_map_data() const { return root_ + "_REPORT_map.dat"; }
    std::string figure_cdf_data() const { return root_ + "_REPORT_cdf.dat"; }
    std::string figure_stanford_horizontal_data() const { return root_ + "_REPORT_stanford_h.dat"; }
    std::string figure_stanford_vertical_data() const { return root_ + "_REPORT_stanford_v.dat"; }
    std::string figure_signed_data() const { return root_ + "_REPORT_signed.dat"; }
    std::string figure_cdf_quality_data() const { return root_ + "_REPORT_cdf_quality.dat"; }
    std::string figure_trajectory_data() const { return root_ + "_REPORT_trajectory.dat"; }
    /// The relative errors per length and duration, and the segments' horizontal errors (drift_figures).
    std::string figure_relative_data() const { return root_ + "_REPORT_relative.dat"; }
    std::string figure_segments_data() const { return root_ + "_REPORT_segments.dat"; }
    /// The PNG image of the page's figure named `figure` ("position_error", "map", ...).
    std::string figure_image(const std::string& figure) const { return root_ + "_REPORT_" + figure + ".png"; }

    /// The result file of the redundancies analysis of the input at input_path: root + "_" +
    /// stem(input_path) + ".txt".
    std::string redundancies_result(const std::string& input_path) const;

    /// The stem of an input path (split_path's): its file name cut before its last ".", the name the report
    /// sections and the plot titles give the file too ("data/run1.red" gives "run1", "data/run.alt.red"
    /// gives "run.alt", "runs\a.b.red" gives "a.b", "red" gives "red").
    static std::string stem(const std::string& input_path);

private:
    /// ".bin" for binary record files, ".txt" otherwise.
    const char* extension() const { return format_ == output_format::PS_binary_file ? ".bin" : ".txt"; }

    std::string root_;
    output_format format_;
};
