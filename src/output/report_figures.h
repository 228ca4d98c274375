#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "output/figure_data_writer.h"
#include "plan/output_names.h"

/// The figures of a run's page and the gnuplot script that draws them from the figure data files. The
/// script names every file by its name alone: gnuplot runs in the folder of the outputs.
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
    static constexpr const char* figure_anchors[] = {"position_error", "error_cdf",  "map",
                                                     "stanford_horizontal", "stanford_vertical", "nees",
                                                     "velocity_error", "attitude_error", nullptr};

    /// The most epochs a line of a figure draws: a longer run draws every n-th epoch, n the smallest step
    /// that keeps the line within this count (gaps stay gaps: the step counts within each piece of line).
    static constexpr std::uint64_t line_points = 50000;

    /// The figures that the run's data allow: contents of the figure data writer (after its close), its
    /// Stanford diagrams (null without the availability test), the accuracy summary's JSON document for
    /// the levels drawn (CEP, R95, vertical 95 %), and the output prefix, of which only the file name is
    /// used.
    report_figures(const figure_data_writer& data, const nlohmann::json& summary, const std::string& output_prefix);

    const std::vector<figure>& figures() const { return figures_; }
    /// The gnuplot script: one pngcairo image per figure.
    const std::string& script() const { return script_; }

private:
    void add_position_errors(const nlohmann::json& position);
    void add_cdf(const nlohmann::json& position);
    void add_map();
    void add_stanford(const stanford_histogram& diagram, const char* axis, const std::string& data_file);
    void add_nees();
    void add_velocity();
    void add_attitude();
    /// Starts the commands of one figure and records it.
    void begin(const std::string& anchor, int width, int height, std::string alt, std::string caption);
    /// A data file of lines as a plot clause: its quoted name, and the step when the run is decimated.
    std::string lines_of(const std::string& data_file) const;
    /// The caption's note on the decimation ("" when every epoch is drawn).
    std::string decimation_note() const;

    output_names names_;  // under the output prefix's file name: the script runs in the output folder
    std::uint64_t epochs_ = 0;
    std::uint64_t step_ = 1;
    std::string alignment_note_;  // every caption's note on the alignment of the input ("" without one)
    std::string script_;
    std::vector<figure> figures_;
};
