#include "output/report_figures.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "analysis/accuracy_accumulator.h"
#include "contract.h"
#include "file_path.h"
#include "output/accuracy_summary.h"
#include "output/plot_script_text.h"

namespace {

constexpr int wide_width = 1000;
constexpr int wide_height = 560;
constexpr int square_size = 760;

constexpr const char* horizontal_colour = "#1f77b4";
constexpr const char* vertical_colour = "#d62728";

double number_at(const nlohmann::json& j, const char* group, const char* key) {
    if (!j.contains(group) || !j[group].contains(key) || !j[group][key].is_number()) return std::nan("");
    return j[group][key].get<double>();
}

}  // namespace

report_figures::report_figures(const figure_data_writer& data, const nlohmann::json& summary,
                               const std::string& output_prefix)
    : names_(split_path(output_prefix).name, output_format::PS_text_file) {
    script_ =
        "# Figures of the run's page, drawn by gnuplot in the folder of the outputs.\n"
        "set encoding utf8\n";
    const figure_data_writer::contents& contents = data.get_contents();
    epochs_ = contents.epochs;
    step_ = epochs_ > line_points ? (epochs_ + line_points - 1) / line_points : 1;
    if (summary.contains("alignment"))
        alignment_note_ = fmt::format(" The input is drawn after alignment ({}) onto the reference.",
                                      summary["alignment"]["method"].get<std::string>());
    const bool position = summary.contains("position_error_m") && contents.epochs > 0;
    if (position) {
        const nlohmann::json& p = summary["position_error_m"];
        add_position_errors(p);
        add_cdf(p);
        add_map();
    }
    if (position && data.horizontal_stanford() && data.horizontal_stanford()->total() > 0) {
        add_stanford(*data.horizontal_stanford(), "horizontal", names_.figure_stanford_horizontal_data());
        add_stanford(*data.vertical_stanford(), "vertical", names_.figure_stanford_vertical_data());
    }
    if (position && contents.nees) add_nees();
    if (contents.epochs > 0 && contents.velocity) add_velocity();
    if (contents.epochs > 0 && contents.attitude) add_attitude();
}

std::string report_figures::lines_of(const std::string& data_file) const {
    const std::string name = plot_script_text::quoted_file_name(data_file);
    return step_ > 1 ? fmt::format("{} every {}", name, step_) : name;
}

std::string report_figures::decimation_note() const {
    return step_ > 1 ? fmt::format(" One epoch in {} of the {} compared epochs is drawn.", step_, epochs_) : std::string();
}

void report_figures::begin(const std::string& anchor, int width, int height, std::string alt, std::string caption) {
    // The outputs are checked against the inputs under the names of figure_anchors, before the run.
    bool anchor_in_figure_anchors = false;
    for (const char* const* name = figure_anchors; *name != nullptr; ++name)
        anchor_in_figure_anchors = anchor_in_figure_anchors || anchor == *name;
    PS_REQUIRE(anchor_in_figure_anchors);
    figure f;
    f.anchor = anchor;
    f.image = names_.figure_image(anchor);
    f.width = width;
    f.height = height;
    f.alt = std::move(alt);
    f.caption = std::move(caption);
    // The figures against time and the map draw lines from the per-epoch data.
    if (anchor != "error_cdf" && anchor.rfind("stanford_", 0) != 0) f.caption += decimation_note();
    f.caption += alignment_note_;
    script_ += fmt::format(
        "\n# {}\nreset\nset terminal pngcairo size {},{} noenhanced font 'sans,11'\nset output {}\n"
        "set grid lc rgb '#d8d8d8'\nset key top right box opaque\n",
        anchor, width, height, plot_script_text::quoted_file_name(f.image));
    figures_.push_back(std::move(f));
}

void report_figures::add_position_errors(const nlohmann::json& p) {
    const double r95 = number_at(p, "horizontal", "r95");
    const double v95 = number_at(p, "vertical", "p95");
    begin("position_error", wide_width, wide_height, "Horizontal and vertical position error against time",
          fmt::format("Horizontal and vertical position error against time, with the R95 ({:.3f} m) and vertical "
                      "95 % ({:.3f} m) levels. Lines break at data gaps and at epochs that were not compared.",
                      r95, v95));
    const std::string data = lines_of(names_.figure_errors_data());
    script_ += fmt::format(
        "set title \"Position error against time\"\n"
        "set xlabel \"Time since the first compared epoch [s]\"\nset ylabel \"Error [m]\"\n"
        "set yrange [0:*]\n"
        "plot {0} using 1:2 with lines lw 1 lc rgb '{1}' title \"Horizontal error\", \\\n"
        "     {0} using 1:3 with lines lw 1 lc rgb '{2}' title \"Vertical error\", \\\n"
        "     {3:.6f} with lines dt 2 lw 2 lc rgb '{1}' title \"R95 = {3:.3f} m\", \\\n"
        "     {4:.6f} with lines dt 2 lw 2 lc rgb '{2}' title \"Vertical 95 % = {4:.3f} m\"\n",
        data, horizontal_colour, vertical_colour, r95, v95);
}

void report_figures::add_cdf(const nlohmann::json& p) {
    const double cep = number_at(p, "horizontal", "cep");
    const double r95 = number_at(p, "horizontal", "r95");
    const double v95 = number_at(p, "vertical", "p95");
    begin("error_cdf", wide_width, wide_height, "Cumulative distribution of the horizontal and vertical errors",
          fmt::format("Cumulative distribution of the horizontal and vertical position errors: CEP {:.3f} m, R95 "
                      "{:.3f} m, vertical 95 % {:.3f} m.",
                      cep, r95, v95));
    const std::string data = plot_script_text::quoted_file_name(names_.figure_cdf_data());
    script_ += fmt::format(
        "set title \"Cumulative distribution of the position errors\"\n"
        "set xlabel \"Error [m]\"\nset ylabel \"Share of the compared epochs\"\n"
        "set yrange [0:1.02]\nset xrange [0:*]\nset key bottom right box opaque\n"
        "set arrow from {0:.6f}, graph 0 to {0:.6f}, graph 1 nohead dt 3 lw 1.5 lc rgb '{3}'\n"
        "set arrow from {1:.6f}, graph 0 to {1:.6f}, graph 1 nohead dt 2 lw 1.5 lc rgb '{3}'\n"
        "set arrow from {2:.6f}, graph 0 to {2:.6f}, graph 1 nohead dt 2 lw 1.5 lc rgb '{4}'\n"
        "set label \"CEP {0:.3f} m\" at {0:.6f}, 0.50 left offset 0.5,0 front\n"
        "set label \"R95 {1:.3f} m\" at {1:.6f}, 0.90 left offset 0.5,0 front\n"
        "set label \"Vertical 95 % {2:.3f} m\" at {2:.6f}, 0.80 left offset 0.5,0 front\n"
        "plot {5} using 2:1 with lines lw 2 lc rgb '{3}' title \"Horizontal error\", \\\n"
        "     {5} using 3:1 with lines lw 2 lc rgb '{4}' title \"Vertical error\"\n",
        cep, r95, v95, horizontal_colour, vertical_colour, data);
}

void report_figures::add_map() {
    begin("map", square_size + 140, square_size, "Map of the reference path and the input, coloured by horizontal error",
          "Map on equal scales, East against North from the first compared epoch: the reference path in grey, the "
          "input coloured by its horizontal error.");
    const std::string data = lines_of(names_.figure_map_data());
    script_ += fmt::format(
        "set title \"Reference path and input, coloured by horizontal error\"\n"
        "set xlabel \"East [m]\"\nset ylabel \"North [m]\"\nset cblabel \"Horizontal error [m]\"\n"
        "set size ratio -1\nset palette defined (0 '#2c7bb6', 1 '#abd9e9', 2 '#fdae61', 3 '#d7191c')\n"
        "set cbrange [0:*]\n"
        "plot {0} using 1:2 with lines lw 4 lc rgb '#b0b0b0' title \"Reference\", \\\n"
        "     {0} using 3:4:5 with lines lw 1.5 lc palette title \"Input (colour: horizontal error)\"\n",
        data);
}

void report_figures::add_stanford(const stanford_histogram& s, const char* axis, const std::string& data_file) {
    const bool horizontal = std::string(axis) == "horizontal";
    const double a = s.alarm_limit();
    // Square axes from zero that hold every point, with room above the largest value.
    const double largest = std::max(s.max_error(), s.max_protection_level());
    const double range = std::max(1.5 * a, 1.08 * largest);
    const double total = static_cast<double>(s.total());
    auto region_text = [&](stanford_histogram::region r) {
        const std::uint64_t n = s.region_total(r);
        return fmt::format("{}\\n{} epochs ({:.2f} %)", stanford_histogram::region_name(r), n,
                           total > 0.0 ? 100.0 * static_cast<double>(n) / total : 0.0);
    };
    const std::string Axis = horizontal ? "Horizontal" : "Vertical";
    begin(std::string("stanford_") + axis, square_size + 140, square_size,
          fmt::format("{} Stanford diagram: position error against protection level", Axis),
          fmt::format("{} Stanford diagram: {} position error against the {}, counts per bin on a logarithmic "
                      "colour scale, alarm limit {:.3f} m. Normal operation (error at most the protection level, "
                      "protection level below the alarm limit) {} of {} epochs, by this diagram's test.",
                      Axis, axis,
                      horizontal ? accuracy_summary::horizontal_protection_level_name
                                 : accuracy_summary::vertical_protection_level_name,
                      a, s.region_total(stanford_histogram::normal_operation), s.total()));
    const std::string data = plot_script_text::quoted_file_name(data_file);
    script_ += fmt::format(
        "set title \"{0} Stanford diagram\"\n"
        "set xlabel \"{0} position error [m]\"\nset ylabel \"{0} protection level [m]\"\n"
        "set cblabel \"Epochs per bin\"\nset logscale cb\nset cbrange [1:*]\n"
        "set palette defined (0 '#c6dbef', 1 '#6baed6', 2 '#2171b5', 3 '#08306b')\n"
        "set size ratio -1\nset xrange [0:{1:.6f}]\nset yrange [0:{1:.6f}]\nunset key\n"
        "set arrow from 0,0 to {1:.6f},{1:.6f} nohead lw 1.5 lc rgb '#555555' front\n"
        "set arrow from {2:.6f},0 to {2:.6f},{1:.6f} nohead lw 1.5 dt 2 lc rgb '#d62728' front\n"
        "set arrow from 0,{2:.6f} to {1:.6f},{2:.6f} nohead lw 1.5 dt 2 lc rgb '#d62728' front\n"
        "set label \"Alarm limit {2:.3f} m\" at {2:.6f}, graph 0.5 rotate by 90 offset -1,0 center tc rgb "
        "'#d62728' front\n"
        "set style textbox opaque noborder\n",
        Axis, range, a);
    // Each region's label inside the region where there is room; the two regions below the alarm limit
    // get theirs at the left, pointing at the region, when the limit is small on the axes.
    const bool room_below_limit = a >= 0.3 * range;
    script_ += fmt::format("set label \"{}\" at graph 0.03, graph 0.96 left boxed front\n",
                           region_text(stanford_histogram::system_unavailable));
    script_ += fmt::format("set label \"{}\" at graph 0.97, first {:.6f} right boxed front\n",
                           region_text(stanford_histogram::unavailable_misleading), 0.5 * (a + 0.95 * range));
    script_ += fmt::format("set label \"{}\" at graph 0.97, first {:.6f} right boxed front\n",
                           region_text(stanford_histogram::hazardous_misleading), 0.5 * a);
    if (room_below_limit) {
        script_ += fmt::format("set label \"{}\" at {:.6f}, {:.6f} left boxed front\n",
                               region_text(stanford_histogram::normal_operation), 0.03 * range, 0.8 * a);
        script_ += fmt::format("set label \"{}\" at {:.6f}, {:.6f} right boxed front\n",
                               region_text(stanford_histogram::misleading_information), 0.97 * a, 0.25 * a);
    } else {
        script_ += fmt::format(
            "set label \"{}\" at graph 0.03, graph 0.74 left boxed front\n"
            "set arrow from graph 0.06, graph 0.70 to {:.6f},{:.6f} lw 1 lc rgb '#333333' front\n",
            region_text(stanford_histogram::normal_operation), 0.2 * a, 0.7 * a);
        script_ += fmt::format(
            "set label \"{}\" at graph 0.03, graph 0.56 left boxed front\n"
            "set arrow from graph 0.06, graph 0.52 to {:.6f},{:.6f} lw 1 lc rgb '#333333' front\n",
            region_text(stanford_histogram::misleading_information), 0.7 * a, 0.2 * a);
    }
    script_ += fmt::format("plot {} using 1:2:3:4:5 with boxxyerror fs solid 1.0 noborder lc palette\n", data);
}

void report_figures::add_nees() {
    begin("nees", wide_width, wide_height, "NEES against time with the 95 % bound",
          fmt::format("Normalised estimation error squared (NEES) of the position against time: an honest "
                      "covariance keeps 95 % of the epochs below χ²₃(0.95) = {:.2f}.",
                      covariance_consistency::chi_square_3_95()));
    const std::string data = lines_of(names_.figure_errors_data());
    script_ += fmt::format(
        "set title \"Position NEES against time\"\n"
        "set xlabel \"Time since the first compared epoch [s]\"\nset ylabel \"NEES (dimensionless)\"\n"
        "set logscale y\n"
        "plot {0} using 1:($4 > 0 ? $4 : NaN) with lines lw 1 lc rgb '{1}' title \"NEES\", \\\n"
        "     {2:.6f} with lines dt 2 lw 2 lc rgb '{3}' title \"95 % bound ({2:.2f})\"\n",
        data, horizontal_colour, covariance_consistency::chi_square_3_95(), vertical_colour);
}

void report_figures::add_velocity() {
    begin("velocity_error", wide_width, wide_height, "Horizontal and vertical velocity error against time",
          "Velocity error against time: the length of the horizontal error and the signed vertical error.");
    const std::string data = lines_of(names_.figure_errors_data());
    script_ += fmt::format(
        "set title \"Velocity error against time\"\n"
        "set xlabel \"Time since the first compared epoch [s]\"\nset ylabel \"Error [m/s]\"\n"
        "plot {0} using 1:5 with lines lw 1 lc rgb '{1}' title \"Horizontal\", \\\n"
        "     {0} using 1:6 with lines lw 1 lc rgb '{2}' title \"Vertical\"\n",
        data, horizontal_colour, vertical_colour);
}

void report_figures::add_attitude() {
    begin("attitude_error", wide_width, wide_height, "Heading, pitch and roll differences against time",
          "Attitude differences of the input from the reference against time: heading, pitch and roll.");
    const std::string data = lines_of(names_.figure_errors_data());
    script_ += fmt::format(
        "set title \"Attitude differences against time\"\n"
        "set xlabel \"Time since the first compared epoch [s]\"\nset ylabel \"Difference [deg]\"\n"
        "plot {0} using 1:7 with lines lw 1 lc rgb '#1f77b4' title \"Heading\", \\\n"
        "     {0} using 1:8 with lines lw 1 lc rgb '#2ca02c' title \"Pitch\", \\\n"
        "     {0} using 1:9 with lines lw 1 lc rgb '#d62728' title \"Roll\"\n",
        data);
}
