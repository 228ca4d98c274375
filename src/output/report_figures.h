#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "output/figure_data_writer.h"
#include "output/quality_categories.h"
#include "plan/output_names.h"

/// The figures of a run's page and the gnuplot script that draws them from the figure data files. The
/// script names every file by its name alone: gnuplot runs in the folder of the outputs.
///
/// Every text of a figure stays off its data: keys (legends) are below the plot or beside it, the levels
/// drawn (CEP, R95, alarm limits) are named in the key or beside their lines outside the plot, and the
/// Stanford diagrams list their regions in a table beside the plot. Numbers are rounded as in the page's
/// summary table (metres to the millimetre).
class report_figures {
public:
    /// One figure: its PNG image (a name in the output folder), its size in pixels and its texts.
    struct figure {
        std::string anchor;  ///< short name, also the id of the figure on the page
        std::string image;
        int width = 0;
        int height = 0;
        std::string alt;
        std::string caption;
    };

    /// The short name of every figure a page may have, in the order of the page (null-terminated); each
    /// figure's image is output_names::figure_image of it.
    static constexpr const char* figure_anchors[] = {"position_error",      "signed_position_error",
                                                     "error_cdf",           "map",
                                                     "stanford_horizontal", "stanford_vertical",
                                                     "nees",                "velocity_error",
                                                     "signed_velocity_error", "attitude_error",
                                                     "trajectory_path",     "stated_sigma",
                                                     "epoch_interval",      "solution_quality",
                                                     "relative_error",      "relative_error_percent",
                                                     "relative_error_time", "segment_errors",
                                                     nullptr};

    /// The most epochs a line of a figure draws: a longer run draws every n-th epoch, n the smallest step
    /// that keeps the line within this count (gaps stay gaps: the step counts within each piece of line).
    static constexpr std::uint64_t line_points = 50000;

    /// Size of the Stanford diagrams' images and the plot's square in them (pixels from the image's
    /// lower left corner): the region table, the colour scale and the labels of the alarm limit lie
    /// outside the square.
    static constexpr int stanford_width = 1240;
    static constexpr int stanford_height = 800;
    static constexpr int stanford_left = 95;
    static constexpr int stanford_bottom = 80;
    static constexpr int stanford_side = 620;

    /// The figures that the run's data allow: contents of the figure data writer (after its close), its
    /// Stanford diagrams (null without the availability test), the accuracy summary's JSON document for
    /// the levels drawn (CEP, R95, vertical 95 %, percentiles) and the times (GPS week, compared span),
    /// and the output prefix, of which only the file name is used.
    report_figures(const figure_data_writer& data, const nlohmann::json& summary, const std::string& output_prefix);

    const std::vector<figure>& figures() const { return figures_; }
    /// The gnuplot script: one pngcairo image per figure.
    const std::string& script() const { return script_; }

    /// A length in metres as the page prints it: "3.053 m".
    static std::string metres(double value);

    /// The bias of one axis of the signed errors when the summary flags it: its mean, from
    /// "signed_error" → group ("position_m", "velocity_mps") → axis ("north", ...) → "mean" where that
    /// axis's "bias" is true; none otherwise (and in a summary without signed errors).
    static std::optional<double> flagged_bias(const nlohmann::json& summary, const char* group, const char* axis);

    /// The figure of the cumulative distribution of the horizontal and vertical errors of `position` (a
    /// "position_error_m" object of a summary) from the data file written by figure_data_writer::write_cdf:
    /// its caption, and its gnuplot commands after the figure's "set output".
    static std::string cdf_caption(const nlohmann::json& position);
    static std::string cdf_commands(const nlohmann::json& position, const std::string& data_file);

private:
    void add_position_errors(const nlohmann::json& position);
    /// The CDF of the position errors; with a curve of the horizontal error per solution quality when the
    /// summary holds "by_quality" with compared epochs.
    void add_cdf(const nlohmann::json& position, const nlohmann::json& summary);
    void add_map(const nlohmann::json& position);
    void add_stanford(const stanford_histogram& diagram, const char* axis, const std::string& data_file);
    void add_signed(const nlohmann::json& summary, bool velocity);
    /// The figures of the input on its own, for a run without a comparison: its path, its stated σ, the
    /// interval between its epochs and its solution quality against time.
    void add_trajectory_figures(const figure_data_writer& data);
    void add_nees();
    void add_velocity();
    void add_attitude();
    /// The relative errors per length and duration (a box plot), their percentage of the length, and the
    /// horizontal error against time in the segments of each label, when the summary has them
    /// (drift_figures.cpp).
    void add_drift(const nlohmann::json& summary);
    /// The relative error of every pair against its start time, from the record file of the pairs; one colour
    /// a length or duration (drift_figures.cpp).
    void add_relative_against_time(const nlohmann::json& relative);
    /// Starts the commands of one figure and records it.
    void begin(const std::string& anchor, int width, int height, std::string alt, std::string caption);
    /// A data file of lines as a plot clause: its quoted name, and the step when the run is decimated.
    std::string lines_of(const std::string& data_file) const;
    /// The caption's note on the decimation ("" when every epoch is drawn).
    std::string decimation_note() const;
    /// The commands that set the x axis of a figure against time.
    std::string time_axis() const;
    /// Plot clauses (each after ", \\\n") of a strip of points at height y under the curves, one colour a
    /// quality category, from the columns x and quality of a data file; each category named in the key when
    /// titled; the points of every flag but underneath drawn a second time over the first (a map). Empty
    /// without a quality flag.
    std::string quality_strip(const std::string& data, int x_column, int quality_column, const std::string& y,
                              bool titled, std::optional<std::int32_t> underneath = std::nullopt) const;
    /// The commands that shade the segments of the segments file on a time axis of the comparison, each
    /// named at the top of the plot when labelled and its name fits; the figure's caption says so. Empty
    /// without segments.
    std::string segment_marks(bool labelled);

    output_names names_;  // under the output prefix's file name: the script runs in the output folder
    const figure_data_writer::contents* contents_ = nullptr;
    std::optional<std::int64_t> gps_week_;
    std::uint64_t epochs_ = 0;
    std::uint64_t step_ = 1;
    std::uint64_t epochs_per_bucket_ = 1;
    std::string alignment_note_;  // every caption's note on the alignment of the input ("" without one)
    std::vector<quality_categories::category> qualities_;  // the input's quality flags (none: no flag)
    // The commonest flag, drawn under the others on the comparison's map and the input's path; none when no
    // other flag is drawn there.
    std::optional<std::int32_t> map_commonest_, path_commonest_;
    struct segment_span {
        double from_s, to_s;  // since the first compared epoch, within the compared span
        std::string label;
    };
    std::vector<segment_span> segments_;
    double span_s_ = 0.0;  // the compared span (s)
    std::string script_;
    std::vector<figure> figures_;
};
