#include "output/report_figures.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "analysis/accuracy_accumulator.h"
#include "contract.h"
#include "file_path.h"
#include "output/accuracy_summary.h"
#include "output/gps_time_text.h"
#include "output/plot_script_text.h"
#include "output/quality_categories.h"

namespace {

constexpr int wide_width = 1000;
constexpr int wide_height = 580;

constexpr const char* horizontal_colour = "#1f77b4";
constexpr const char* vertical_colour = "#d62728";

// The length of the ", \\\n     " that starts each clause of a plot after its first.
constexpr std::size_t clause_break = 9;

double number_at(const nlohmann::json& j, const char* group, const char* key) {
    if (!j.contains(group) || !j[group].contains(key) || !j[group][key].is_number()) return std::nan("");
    return j[group][key].get<double>();
}

// A step of 1, 2 or 5 times a power of ten that splits range into about `parts` parts.
double nice_step(double range, int parts) {
    const double raw = range / parts;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * magnitude >= raw * (1.0 - 1e-9)) return m * magnitude;
    return 10.0 * magnitude;
}

// The largest of 1, 2 or 5 times a power of ten at or below v, and the smallest at or above it: the
// bounds of a logarithmic axis.
double bound_below(double v) {
    const double decade = std::pow(10.0, std::floor(std::log10(v) + 1e-9));
    for (const double m : {5.0, 2.0})
        if (m * decade <= v * (1.0 + 1e-9)) return m * decade;
    return decade;
}
double bound_above(double v) {
    const double decade = std::pow(10.0, std::floor(std::log10(v) - 1e-9));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * decade >= v * (1.0 - 1e-9)) return m * decade;
    return 10.0 * decade;
}

// A pixel position as a fraction of the image's side, for "at screen".
double screen(double pixels, int side) { return pixels / side; }

// The ticks of a logarithmic axis from lo to hi, as a gnuplot list: its bounds, and the powers of ten
// between them, with their 2 and 5 multiples on an axis of at most three decades.
std::string log_tics(double lo, double hi) {
    std::vector<double> at;
    const bool fine = hi / lo <= 1000.0 * (1.0 + 1e-9);
    for (double decade = std::pow(10.0, std::floor(std::log10(lo))); decade <= hi; decade *= 10.0)
        for (const double m : {1.0, 2.0, 5.0}) {
            const double v = m * decade;
            if ((m == 1.0 || fine) && v > lo * (1.0 + 1e-9) && v < hi * (1.0 - 1e-9)) at.push_back(v);
        }
    // The bounds too, unless a decade's label stands closer than a factor of 3 on a long axis.
    for (const double bound : {lo, hi}) {
        bool crowded = false;
        for (const double v : at) crowded = crowded || (!fine && std::max(v, bound) / std::min(v, bound) < 3.0);
        if (!crowded) at.push_back(bound);
    }
    std::sort(at.begin(), at.end());
    std::string list;
    for (const double v : at) list += fmt::format("{}\"{:g}\" {:.9g}", list.empty() ? "(" : ", ", v, v);
    return list + ")";
}

using point = std::pair<double, double>;

// The part of a convex polygon inside the box [x0, x1] × [y0, y1] (Sutherland–Hodgman), in the same
// coordinates; on logarithmic axes pass the logarithms, where the polygon's edges are straight.
std::vector<point> clipped(std::vector<point> polygon, double x0, double x1, double y0, double y1) {
    // Each side of the box keeps the points where value(p) ≥ 0.
    const std::function<double(const point&)> sides[] = {[=](const point& p) { return p.first - x0; },
                                                         [=](const point& p) { return x1 - p.first; },
                                                         [=](const point& p) { return p.second - y0; },
                                                         [=](const point& p) { return y1 - p.second; }};
    for (const auto& inside : sides) {
        std::vector<point> kept;
        for (std::size_t k = 0; k < polygon.size(); ++k) {
            const point& from = polygon[k];
            const point& to = polygon[(k + 1) % polygon.size()];
            const double f = inside(from), t = inside(to);
            if (f >= 0.0) kept.push_back(from);
            if ((f >= 0.0) != (t >= 0.0)) {
                const double u = f / (f - t);
                kept.emplace_back(from.first + u * (to.first - from.first), from.second + u * (to.second - from.second));
            }
        }
        polygon = std::move(kept);
        if (polygon.empty()) break;
    }
    return polygon;
}

}  // namespace

std::string report_figures::metres(double value) { return accuracy_summary::figure_text(value, 3) + " m"; }

report_figures::report_figures(const figure_data_writer& data, const nlohmann::json& summary,
                               const std::string& output_prefix)
    : names_(split_path(output_prefix).name, output_format::PS_text_file) {
    script_ =
        "# Figures of the run's page, drawn by gnuplot in the folder of the outputs.\n"
        "set encoding utf8\n";
    const figure_data_writer::contents& contents = data.get_contents();
    contents_ = &contents;
    if (summary.contains("gps_week") && summary["gps_week"].is_number_integer())
        gps_week_ = summary["gps_week"].get<std::int64_t>();
    epochs_ = contents.epochs;
    // The data files hold what is drawn already (see figure_data_writer); a larger file is thinned here.
    step_ = contents.rows > line_points ? (contents.rows + line_points - 1) / line_points : 1;
    epochs_per_bucket_ = contents.epochs_per_bucket;
    if (contents.quality || data.get_trajectory().quality) qualities_ = quality_categories::of_summary(summary);
    // The commonest flag of the analysed epochs, under the others on a map, when some other flag is on it.
    if (qualities_.size() > 1) {
        const nlohmann::json& flags = summary["by_quality"]["flags"];
        std::int32_t commonest = qualities_.front().flag;
        for (const quality_categories::category& c : qualities_)
            if (flags[std::to_string(c.flag)]["epochs"].get<std::uint64_t>() >
                flags[std::to_string(commonest)]["epochs"].get<std::uint64_t>())
                commonest = c.flag;
        path_commonest_ = commonest;
        for (const quality_categories::category& c : qualities_)
            if (c.flag != commonest && flags[std::to_string(c.flag)].contains("position_error_m"))
                map_commonest_ = commonest;
    }
    // The segments as far as the comparison reaches, on its time axis.
    span_s_ = summary.contains("compared_span") ? summary["compared_span"]["seconds"].get<double>() : 0.0;
    if (summary.contains("segments") && summary["segments"].contains("list"))
        for (const nlohmann::json& item : summary["segments"]["list"]) {
            const double from = std::max(item["start"].get<double>() - contents.time_origin_s, 0.0);
            const double to = std::min(item["end"].get<double>() - contents.time_origin_s, span_s_);
            if (to > from) segments_.push_back({from, to, item["label"].get<std::string>()});
        }
    if (summary.contains("alignment"))
        alignment_note_ = fmt::format(" The input is drawn after alignment ({}) onto the reference.",
                                      summary["alignment"]["method"].get<std::string>());
    const bool position = summary.contains("position_error_m") && contents.epochs > 0;
    if (position) {
        const nlohmann::json& p = summary["position_error_m"];
        add_position_errors(p);
        add_signed(summary, false);
        add_cdf(p, summary);
        add_map(p);
    }
    if (position && data.horizontal_stanford() && data.horizontal_stanford()->total() > 0) {
        add_stanford(*data.horizontal_stanford(), "horizontal", names_.figure_stanford_horizontal_data());
        add_stanford(*data.vertical_stanford(), "vertical", names_.figure_stanford_vertical_data());
    }
    if (position && contents.nees) add_nees();
    if (contents.epochs > 0 && contents.velocity) {
        add_velocity();
        add_signed(summary, true);
    }
    if (contents.epochs > 0 && contents.attitude) add_attitude();
    if (position) add_drift(summary);
    // A run that compared nothing draws the input on its own.
    if (!position && data.get_trajectory().epochs > 0) add_trajectory_figures(data);
}

std::string report_figures::lines_of(const std::string& data_file) const {
    const std::string name = plot_script_text::quoted_file_name(data_file);
    return step_ > 1 ? fmt::format("{} every {}", name, step_) : name;
}

std::string report_figures::decimation_note() const {
    if (step_ > 1) return fmt::format(" One line in {} of the data is drawn.", step_);
    if (epochs_per_bucket_ > 1)
        return fmt::format(" Each run of {} of the {} compared epochs is drawn by its smallest and its largest value.",
                           epochs_per_bucket_, epochs_);
    return std::string();
}

std::string report_figures::time_axis() const {
    return "set xlabel " +
           plot_script_text::quoted_title(gps_time_text::time_axis_label(gps_week_, contents_->time_origin_s)) + "\n";
}

std::string report_figures::quality_strip(const std::string& data, int x_column, int quality_column,
                                          const std::string& y, bool titled,
                                          std::optional<std::int32_t> underneath) const {
    if (qualities_.empty()) return std::string();
    // One clause whose points take their category's colour (a flag without one black), and one key entry a
    // category: a category with no epoch drawn leaves no clause without points.
    std::string colour = "0x000000";
    for (auto c = qualities_.rbegin(); c != qualities_.rend(); ++c)
        colour = fmt::format("(${} == {} ? 0x{} : {})", quality_column, c->flag, c->colour.substr(1), colour);
    std::string clauses = fmt::format(
        ", \\\n     {0} using {1}:(${2} == ${2} ? {3} : NaN):{4} with points pt 5 ps 0.6 lc rgb variable notitle",
        data, x_column, quality_column, y, colour);
    // The other flags' points again, over the commonest's where a path runs over itself.
    if (underneath)
        clauses += fmt::format(
            ", \\\n     {0} using {1}:(${2} == ${2} && ${2} != {5} ? {3} : NaN):{4} with points pt 5 ps 0.6 lc rgb "
            "variable notitle",
            data, x_column, quality_column, y, colour, *underneath);
    if (titled)
        for (const quality_categories::category& c : qualities_)
            clauses += fmt::format(", \\\n     keyentry with points pt 5 ps 1.2 lc rgb '{}' title {}", c.colour,
                                   plot_script_text::quoted_title(c.name));
    return clauses;
}

std::string report_figures::segment_marks(bool labelled) {
    if (segments_.empty()) return std::string();
    std::string out;
    for (std::size_t k = 0; k < segments_.size(); ++k)
        out += fmt::format("set object {} rect from first {:.6f}, graph 0 to first {:.6f}, graph 1 behind fc rgb "
                           "'#9e9e9e' fs transparent solid 0.2 noborder\n",
                           k + 1, segments_[k].from_s, segments_[k].to_s);
    if (labelled) {
        // Each name centred over its segment, above the plot, or on a second row just inside its top when it
        // would touch the previous name there; a name that fits on neither row is left out. The widths are
        // estimated: about 900 pixels for the time axis, which gnuplot may run up to a fifth past the span,
        // and 7 pixels a character of the labels' font.
        const double seconds_per_character = 7.0 * 1.2 * std::max(span_s_, 1e-9) / 900.0;
        std::vector<std::size_t> order(segments_.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        const auto centre = [this](std::size_t k) { return 0.5 * (segments_[k].from_s + segments_[k].to_s); };
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return centre(a) < centre(b); });
        double row_end[2] = {-HUGE_VAL, -HUGE_VAL};  // where the last name of each row ends (s)
        for (const std::size_t k : order) {
            const double half_width = 0.5 * (static_cast<double>(segments_[k].label.size()) + 1.0) * seconds_per_character;
            for (int row = 0; row < 2; ++row) {
                if (centre(k) - half_width < row_end[row]) continue;
                row_end[row] = centre(k) + half_width;
                out += fmt::format("set label {} {} at first {:.6f}, graph 1 center offset 0,{} font ',9' tc rgb '#404040'\n",
                                   k + 1, plot_script_text::quoted_title(segments_[k].label), centre(k),
                                   row == 0 ? "0.7" : "-0.9");
                break;
            }
        }
    }
    figures_.back().caption += labelled ? " Shaded: the segments of the segments file, named at the top of the plot "
                                          "where their names fit."
                                        : " Shaded: the segments of the segments file.";
    return out;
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
    if (anchor != "error_cdf" && anchor.rfind("stanford_", 0) != 0 && anchor.rfind("relative_error", 0) != 0 &&
        anchor != "segment_errors")
        f.caption += decimation_note();
    f.caption += alignment_note_;
    // The key goes below the plot, where it hides nothing.
    script_ += fmt::format(
        "\n# {}\nreset\nset terminal pngcairo size {},{} noenhanced font 'sans,11'\nset output {}\n"
        "set grid lc rgb '#d8d8d8'\nset key outside below center horizontal noautotitle\n",
        anchor, width, height, plot_script_text::quoted_file_name(f.image));
    figures_.push_back(std::move(f));
}

void report_figures::add_position_errors(const nlohmann::json& p) {
    const double r95 = number_at(p, "horizontal", "r95");
    const double v95 = number_at(p, "vertical", "p95");
    begin("position_error", wide_width, wide_height, "Horizontal and vertical position error against time",
          fmt::format("Horizontal and vertical position error against time, with the R95 ({}) and vertical 95 % "
                      "({}) levels. Lines break at data gaps and at epochs that were not compared.",
                      metres(r95), metres(v95)));
    const std::string data = lines_of(names_.figure_errors_data());
    script_ += time_axis() + segment_marks(true);
    // The quality of each epoch as a strip under the curves, below zero.
    std::string range = "set yrange [0:*]\n";
    double top = std::max(number_at(p, "horizontal", "max"), number_at(p, "vertical", "max"));
    if (!(top > 0.0) || !std::isfinite(top)) top = 1.0;
    if (!qualities_.empty()) {
        // The key in two columns: the curves, then the qualities.
        range = fmt::format("set yrange [{:.9g}:{:.9g}]\nset ytics 0, {:.9g}\nset key vertical maxrows 4\n", -0.1 * top, 1.05 * top,
                            nice_step(top, 6));
        figures_.back().caption += " The strip under the curves: the solution quality of each epoch.";
    }
    script_ += fmt::format(
        "set title \"Position error against time\"\nset ylabel \"Error [m]\"\n"
        "{7}"
        "plot {0} using 1:2 with lines lw 1 lc rgb '{1}' title \"Horizontal error\", \\\n"
        "     {0} using 1:3 with lines lw 1 lc rgb '{2}' title \"Vertical error\", \\\n"
        "     {3:.6f} with lines dt 2 lw 2 lc rgb '{1}' title \"R95 {4}\", \\\n"
        "     {5:.6f} with lines dt 2 lw 2 lc rgb '{2}' title \"Vertical 95 % {6}\"",
        data, horizontal_colour, vertical_colour, r95, metres(r95), v95, metres(v95), range);
    script_ += quality_strip(data, 1, 10, fmt::format("{:.9g}", -0.05 * top), true) + "\n";
}

namespace {

// The end of the CDF's linear axis: the larger 99.9th percentile (or the largest error, or 1 m).
double cdf_end(const nlohmann::json& p) {
    const double end = std::max(number_at(p, "horizontal", "p99_9"), number_at(p, "vertical", "p99_9"));
    if (end > 0.0) return end;
    const double largest = std::max(number_at(p, "horizontal", "max"), number_at(p, "vertical", "max"));
    return largest > 0.0 ? largest : 1.0;
}

}  // namespace

std::string report_figures::cdf_caption(const nlohmann::json& p) {
    const double largest = std::max(number_at(p, "horizontal", "max"), number_at(p, "vertical", "max"));
    return fmt::format("Cumulative distribution of the horizontal and vertical position errors: CEP {}, R95 {}, "
                       "vertical 95 % {}. Linear axis from 0 to the larger 99.9th percentile ({}); the largest "
                       "error, {}, lies beyond it.",
                       metres(number_at(p, "horizontal", "cep")), metres(number_at(p, "horizontal", "r95")),
                       metres(number_at(p, "vertical", "p95")), metres(cdf_end(p)), metres(largest));
}

std::string report_figures::cdf_commands(const nlohmann::json& p, const std::string& data_file) {
    const double cep = number_at(p, "horizontal", "cep");
    const double r95 = number_at(p, "horizontal", "r95");
    const double v95 = number_at(p, "vertical", "p95");
    // A linear axis from 0 to the larger 99.9th percentile: the last 0.1 % of the epochs, which would
    // stretch the axis to the largest error, lie beyond its end. The levels are named in the key.
    const std::string data = plot_script_text::quoted_file_name(data_file);
    return fmt::format(
        "set title \"Cumulative distribution of the position errors\"\n"
        "set xlabel \"Error [m]\"\nset ylabel \"Share of the compared epochs\"\n"
        "set yrange [0:1.02]\nset xrange [0:{0:.6f}]\n"
        "plot {1} using 2:1 with lines lw 2 lc rgb '{2}' title \"Horizontal error\", \\\n"
        "     {1} using 3:1 with lines lw 2 lc rgb '{3}' title \"Vertical error\", \\\n"
        "     [t=0:1] '+' using ({4:.6f}):(t) with lines dt 3 lw 1.5 lc rgb '{2}' title \"CEP {5}\", \\\n"
        "     [t=0:1] '+' using ({6:.6f}):(t) with lines dt 2 lw 1.5 lc rgb '{2}' title \"R95 {7}\", \\\n"
        "     [t=0:1] '+' using ({8:.6f}):(t) with lines dt 2 lw 1.5 lc rgb '{3}' title \"Vertical 95 % {9}\"\n",
        1.03 * cdf_end(p), data, horizontal_colour, vertical_colour, cep, metres(cep), r95, metres(r95), v95,
        metres(v95));
}

void report_figures::add_cdf(const nlohmann::json& p, const nlohmann::json& summary) {
    // The flags with compared epochs, in increasing order: the blocks of "_REPORT_cdf_quality.dat".
    std::vector<std::pair<std::int32_t, std::string>> flags;
    if (summary.contains("by_quality") && summary["by_quality"].contains("flags"))
        for (const auto& [key, item] : summary["by_quality"]["flags"].items())
            if (item.contains("position_error_m"))
                flags.emplace_back(std::stoi(key), item.contains("name") ? item["name"].get<std::string>() : "");
    std::sort(flags.begin(), flags.end());
    begin("error_cdf", wide_width, wide_height, "Cumulative distribution of the horizontal and vertical errors",
          cdf_caption(p) + (flags.empty() ? std::string()
                                          : " Thin lines: the horizontal error of the epochs of each solution "
                                            "quality flag."));
    std::string commands = cdf_commands(p, names_.figure_cdf_data());
    if (!flags.empty()) {
        const std::vector<quality_categories::category> categories = quality_categories::of_summary(summary);
        const std::string data = plot_script_text::quoted_file_name(names_.figure_cdf_quality_data());
        commands.pop_back();  // the plot command's end of line
        for (std::size_t k = 0; k < flags.size(); ++k) {
            std::string colour = "#000000";
            for (const quality_categories::category& c : categories)
                if (c.flag == flags[k].first) colour = c.colour;
            const std::string title = fmt::format("Horizontal, quality {}{}", flags[k].first,
                                                  flags[k].second.empty() ? "" : " (" + flags[k].second + ")");
            commands += fmt::format(", \\\n     {} index {} using 2:1 with lines lw 1 lc rgb '{}' title {}", data, k,
                                    colour, plot_script_text::quoted_title(title));
        }
        commands += "\n";
    }
    script_ += commands;
}

namespace {

// The frame of a map on equal scales: the image, the plot inside it and its ranges (m).
struct map_frame {
    int width = 0, height = 0, left = 90, bottom = 70, top = 60, plot_width = 0, plot_height = 0, key_left = 0;
    double east_from = 0.0, east_to = 0.0, north_from = 0.0, north_to = 0.0, east_step = 0.0, north_step = 0.0;
};

map_frame frame_of(double east_min, double east_max, double north_min, double north_max) {
    map_frame f;
    // The plot's extent: the path's, with a margin, its aspect kept between 1:3 and 3:1 (the shorter side
    // grows about the path's centre).
    double east = std::max(east_max - east_min, 1.0) * 1.08;
    double north = std::max(north_max - north_min, 1.0) * 1.08;
    east = std::max(east, north / 3.0);
    north = std::max(north, east / 3.0);
    // The plot's pixels follow that aspect; the image adds the margins of the axes and, right of the plot,
    // the colour scale with its title and the key.
    const double scale = std::min(780.0 / east, 640.0 / north);  // pixels per metre
    f.plot_width = static_cast<int>(std::lround(east * scale));
    f.plot_height = static_cast<int>(std::lround(north * scale));
    f.key_left = f.left + f.plot_width + 160;
    f.width = f.key_left + 230;
    f.height = f.bottom + f.plot_height + f.top;
    // Ranges from the rounded pixel sizes, so that a metre is as long on both axes; a tick every 90 pixels
    // or more across, 60 up.
    const double half_east = 0.5 * f.plot_width / scale;
    const double half_north = 0.5 * f.plot_height / scale;
    const double centre_east = 0.5 * (east_min + east_max);
    const double centre_north = 0.5 * (north_min + north_max);
    f.east_from = centre_east - half_east;
    f.east_to = centre_east + half_east;
    f.north_from = centre_north - half_north;
    f.north_to = centre_north + half_north;
    f.east_step = nice_step(2.0 * half_east, std::max(2, f.plot_width / 90));
    f.north_step = nice_step(2.0 * half_north, std::max(2, f.plot_height / 60));
    return f;
}

// The commands that set a map's frame, its title, its key beside it and its colour scale from 0 to top
// (the top tick marked "≥" when larger values take the top colour).
std::string map_commands(const map_frame& f, const std::string& title, double top, bool clipped,
                         const std::string& colour_title) {
    const double step = nice_step(top, 5);
    std::string tics;
    for (int k = 0; k * step < 0.86 * top; ++k) tics += fmt::format("\"{:g}\" {:.6f}, ", k * step, k * step);
    tics += fmt::format("\"{}{:.3f}\" {:.6f}", clipped ? "≥ " : "", top, top);
    const int W = f.width, H = f.height;
    return fmt::format(
               "set label {} at screen 0.5, screen {:.6f} center\n"
               "set key at screen {:.6f}, screen {:.6f} left top vertical Left reverse\n"
               "set xlabel \"East [m]\"\nset ylabel \"North [m]\"\nset xtics {:g}\nset ytics {:g}\n"
               "set lmargin at screen {:.6f}\nset rmargin at screen {:.6f}\n"
               "set bmargin at screen {:.6f}\nset tmargin at screen {:.6f}\n"
               "set xrange [{:.6f}:{:.6f}]\nset yrange [{:.6f}:{:.6f}]\n",
               plot_script_text::quoted_title(title), screen(H - 24, H), screen(f.key_left, W),
               screen(f.bottom + f.plot_height, H), f.east_step, f.north_step, screen(f.left, W),
               screen(f.left + f.plot_width, W), screen(f.bottom, H), screen(f.bottom + f.plot_height, H), f.east_from,
               f.east_to, f.north_from, f.north_to) +
           fmt::format(
               "set palette defined (0 '#2c7bb6', 1 '#00a6ca', 2 '#90eb9d', 3 '#f9d057', 4 '#d7191c')\n"
               "set cbrange [0:{:.6f}]\nset cbtics ({})\nset cblabel {}\n"
               "set colorbox vertical user origin screen {:.6f}, screen {:.6f} size screen {:.6f}, screen {:.6f}\n",
               top, tics, plot_script_text::quoted_title(colour_title), screen(f.left + f.plot_width + 25, W),
               screen(f.bottom, H), screen(18, W), screen(f.plot_height, H));
}

// The start and end markers of a path, as plot clauses.
std::string start_and_end(double start_east, double start_north, double end_east, double end_north) {
    return fmt::format(
        "     '+' using ({:.6f}):({:.6f}) every ::0::0 with points pt 7 ps 1.8 lc rgb '#1a9850' title \"Start\", \\\n"
        "     '+' using ({:.6f}):({:.6f}) every ::0::0 with points pt 5 ps 1.6 lc rgb '#000000' title \"End\"\n",
        start_east, start_north, end_east, end_north);
}

}  // namespace

void report_figures::add_map(const nlohmann::json& p) {
    const figure_data_writer::contents& c = *contents_;
    const map_frame f = frame_of(c.east_min, c.east_max, c.north_min, c.north_max);
    // Colours up to the 99th percentile of the horizontal error; larger errors take the top colour.
    const double largest = number_at(p, "horizontal", "max");
    const double p99 = number_at(p, "horizontal", "p99");
    const bool clipped = p99 > 0.0 && largest > p99 * (1.0 + 1e-9);
    double top_value = clipped ? p99 : largest;
    if (!(top_value > 0.0)) top_value = 1.0;

    if (!qualities_.empty()) {
        begin("map", f.width, f.height, "Map of the reference path and the input, coloured by solution quality",
              "Map on equal scales, East against North from the first compared epoch: the reference path as a thin "
              "dark line under the input, whose epochs are coloured by their solution quality (key); start and end "
              "of the compared epochs marked.");
        const std::string data = lines_of(names_.figure_map_data());
        script_ += map_commands(f, "Reference path and input, coloured by solution quality", 1.0, false, "") +
                   "unset colorbox\n";
        script_ += fmt::format("plot {} using 1:2 with lines lw 1 lc rgb '#303030' title \"Reference\"", data);
        script_ += quality_strip(data, 3, 6, "$4", true, map_commonest_) + ", \\\n";
        script_ += start_and_end(c.start_east, c.start_north, c.end_east, c.end_north);
        return;
    }
    begin("map", f.width, f.height, "Map of the reference path and the input, coloured by horizontal error",
          fmt::format("Map on equal scales, East against North from the first compared epoch: the reference path "
                      "as a thin dark line under the input, which is coloured by its horizontal error{}; start and "
                      "end of the compared epochs marked.",
                      clipped ? fmt::format(" (colours up to the 99th percentile, {}; larger errors, up to {}, in "
                                            "the top colour)",
                                            metres(p99), metres(largest))
                              : std::string()));
    const std::string data = lines_of(names_.figure_map_data());
    script_ += map_commands(f, "Reference path and input, coloured by horizontal error", top_value, clipped,
                            "Horizontal error [m]");
    script_ += fmt::format(
        "plot {0} using 1:2 with lines lw 1 lc rgb '#303030' title \"Reference\", \\\n"
        "     {0} using 3:4:($5 < {1:.6f} ? $5 : {1:.6f}) with lines lw 3 lc palette title \"Input (colour: error)\", \\\n",
        data, top_value);
    script_ += start_and_end(c.start_east, c.start_north, c.end_east, c.end_north);
}

void report_figures::add_trajectory_figures(const figure_data_writer& data) {
    const figure_data_writer::trajectory_contents& t = data.get_trajectory();
    const std::string file = lines_of(names_.figure_trajectory_data());
    const std::string time_label = "set xlabel " + plot_script_text::quoted_title(gps_time_text::time_axis_label(
                                                       gps_week_, t.time_origin_s, "the first analysed epoch")) +
                                   "\n";

    // The path on equal scales, coloured by the solution quality when the input has one, else by the stated
    // horizontal σ (up to its 99th percentile), else in one colour.
    const map_frame f = frame_of(t.east_min, t.east_max, t.north_min, t.north_max);
    if (!qualities_.empty()) {
        begin("trajectory_path", f.width, f.height, "Map of the input, coloured by solution quality",
              "Map on equal scales, East against North from the first analysed epoch, coloured by the solution "
              "quality flag of each epoch; start and end marked.");
        script_ += map_commands(f, "Input coloured by solution quality", 1.0, false, "") + "unset colorbox\n";
        script_ += "plot " + quality_strip(file, 2, 7, "$3", true, path_commonest_).substr(clause_break) + ", \\\n";
    } else if (t.sigma) {
        const double p99 = data.horizontal_sigma().percentile(99.0);
        const bool clipped = p99 > 0.0 && t.largest_sigma > p99 * (1.0 + 1e-9);
        const double top_value = clipped ? p99 : (t.largest_sigma > 0.0 ? t.largest_sigma : 1.0);
        begin("trajectory_path", f.width, f.height, "Map of the input, coloured by its stated horizontal σ",
              fmt::format("Map on equal scales, East against North from the first analysed epoch, coloured by the "
                          "stated horizontal σ √(σN² + σE²){}; start and end marked.",
                          clipped ? fmt::format(" (colours up to its 99th percentile, {}; larger σ, up to {}, in the "
                                                "top colour)",
                                                metres(p99), metres(t.largest_sigma))
                                  : std::string()));
        script_ += map_commands(f, "Input coloured by its stated horizontal σ", top_value, clipped,
                                "Stated horizontal σ [m]");
        script_ += fmt::format(
            "plot {0} using 2:3:($4 < {1:.6f} ? $4 : {1:.6f}) with lines lw 3 lc palette title \"Input (colour: σ)\", "
            "\\\n",
            file, top_value);
    } else {
        begin("trajectory_path", f.width, f.height, "Map of the input",
              "Map on equal scales, East against North from the first analysed epoch (the input states no σ); start "
              "and end marked.");
        script_ += map_commands(f, "Input", 1.0, false, "") + "unset colorbox\n";
        script_ += fmt::format("plot {} using 2:3 with lines lw 2 lc rgb '{}' title \"Input\", \\\n", file,
                               horizontal_colour);
    }
    script_ += start_and_end(t.start_east, t.start_north, t.end_east, t.end_north);

    if (t.sigma) {
        begin("stated_sigma", wide_width, wide_height, "Stated horizontal and vertical σ against time",
              "The input's stated horizontal σ √(σN² + σE²) and vertical σ against time; lines break at data gaps.");
        script_ += time_label;
        script_ += fmt::format(
            "set title \"Stated standard deviations against time\"\nset ylabel \"σ [m]\"\nset yrange [0:*]\n"
            "plot {0} using 1:4 with lines lw 1 lc rgb '{1}' title \"Horizontal σ\", \\\n"
            "     {0} using 1:5 with lines lw 1 lc rgb '{2}' title \"Vertical σ\"\n",
            file, horizontal_colour, vertical_colour);
    }

    begin("epoch_interval", wide_width, wide_height, "Interval between epochs against time",
          "The interval from each epoch to the one before it, on a logarithmic axis: the logging rate is a line of "
          "points, a gap one point above it at the epoch after the gap.");
    script_ += time_label;
    const double shortest = t.smallest_interval > 0.0 ? t.smallest_interval : 1.0;
    const double longest = std::max(t.largest_interval, shortest);
    script_ += fmt::format(
        "set title \"Interval between epochs against time\"\nset ylabel \"Interval [s]\"\nset logscale y\n"
        "set format y '%g'\nset yrange [{:.9g}:{:.9g}]\n"
        "plot {} using 1:($6 > 0 ? $6 : NaN) with points pt 7 ps 0.5 lc rgb '{}' title \"Interval since the "
        "previous epoch\"\n",
        bound_below(shortest / 1.5), bound_above(longest * 1.5), file, horizontal_colour);

    if (!qualities_.empty()) {
        begin("solution_quality", wide_width, wide_height, "Solution quality against time",
              "The solution quality flag of each epoch against time.");
        script_ += time_label;
        // One row of points a category, the rows equally spaced whatever the flags' values, each named on the
        // axis and in the key.
        std::string tics, row = "NaN";
        for (std::size_t k = qualities_.size(); k-- > 0;) {
            tics = fmt::format("{} {}{}{}", plot_script_text::quoted_title(qualities_[k].name), k, tics.empty() ? "" : ", ",
                               tics);
            row = fmt::format("($7 == {} ? {} : {})", qualities_[k].flag, k, row);
        }
        script_ += fmt::format(
            "set title \"Solution quality against time\"\nset ylabel \"Solution quality\"\nset ytics ({})\n"
            "set yrange [-0.5:{:.1f}]\nplot ",
            tics, qualities_.size() - 0.5);
        script_ += quality_strip(file, 1, 7, row, true).substr(clause_break) + "\n";
    }
}

void report_figures::add_stanford(const stanford_histogram& s, const char* axis, const std::string& data_file) {
    const bool horizontal = std::string(axis) == "horizontal";
    const double a = s.alarm_limit();
    // Logarithmic axes, each from a bound under its smallest value (or the grid's first edge) to a bound
    // over the largest value of both, the alarm limit inside, each at least a decade long: errors often
    // reach far lower than protection levels. The diagonal is then a straight line, steeper than 45° when
    // the axes start apart.
    const double hi = bound_above(std::max({s.max_error(), s.max_protection_level(), a * 1.5}));
    const auto low_bound = [&](double smallest) {
        return std::min(bound_below(std::max(std::min(smallest, a / 1.5), stanford_histogram::lowest)), hi / 10.0);
    };
    const double x_lo = low_bound(s.min_error());
    const double y_lo = low_bound(s.min_protection_level());
    const double total = static_cast<double>(s.total());

    const std::string Axis = horizontal ? "Horizontal" : "Vertical";
    std::string caption = fmt::format(
        "{} Stanford diagram on logarithmic axes: {} position error ({:g} m to {:g} m) against the {} ({:g} m to "
        "{:g} m), epochs per bin on a logarithmic colour scale, the regions tinted and counted in the table beside "
        "the plot, alarm limit {}. Normal operation (error at most the protection level, protection level below "
        "the alarm limit) {} of {} epochs, by this diagram's test.",
        Axis, axis, x_lo, hi,
        horizontal ? accuracy_summary::horizontal_protection_level_name : accuracy_summary::vertical_protection_level_name,
        y_lo, hi, metres(a), s.region_total(stanford_histogram::normal_operation), s.total());
    if (s.below_grid() > 0)
        caption += fmt::format(" {} epochs with an error or a protection level under {:g} m are drawn at {:g} m.",
                               s.below_grid(), stanford_histogram::lowest, stanford_histogram::lowest);
    begin(std::string("stanford_") + axis, stanford_width, stanford_height,
          fmt::format("{} Stanford diagram: position error against protection level", Axis), caption);

    const int W = stanford_width, H = stanford_height;
    const int plot_right = stanford_left + stanford_side;
    const int plot_top = stanford_bottom + stanford_side;
    script_ += fmt::format(
        "unset key\nunset title\n"
        "set label \"{0} Stanford diagram\" at screen 0.5, screen {1:.6f} center font 'sans,13'\n"
        "set xlabel \"{0} position error [m]\"\nset ylabel \"{0} protection level [m]\"\n"
        "set lmargin at screen {2:.6f}\nset rmargin at screen {3:.6f}\n"
        "set bmargin at screen {4:.6f}\nset tmargin at screen {5:.6f}\n"
        "set logscale xy 10\nset xrange [{6:g}:{7:g}]\nset yrange [{8:g}:{7:g}]\n"
        "set xtics nomirror {9}\nset ytics nomirror {10}\nset mxtics 10\nset mytics 10\n"
        "set grid xtics ytics lc rgb '#c8c8c8' front\n",
        Axis, screen(H - 22, H), screen(stanford_left, W), screen(plot_right, W), screen(stanford_bottom, H),
        screen(plot_top, H), x_lo, hi, y_lo, log_tics(x_lo, hi), log_tics(y_lo, hi));

    // The regions, tinted behind the data: their borders are the diagonal and the alarm limit. Each is
    // drawn as its part inside the plot, worked out on the logarithms, where its edges are straight.
    struct region_shape {
        stanford_histogram::region region;
        const char* tint;
        std::vector<point> corners;  // log10 of error and protection level
    };
    const double L = std::log10(std::min(x_lo, y_lo)), A = std::log10(a), M = std::log10(hi);
    const region_shape shapes[] = {
        {stanford_histogram::normal_operation, "#dff0d8", {{L, L}, {L, A}, {A, A}}},
        {stanford_histogram::misleading_information, "#fcf3b5", {{L, L}, {A, A}, {A, L}}},
        {stanford_histogram::hazardous_misleading, "#f9d3d0", {{A, L}, {M, L}, {M, A}, {A, A}}},
        {stanford_histogram::system_unavailable, "#e6e6e6", {{L, A}, {L, M}, {M, M}, {A, A}}},
        {stanford_histogram::unavailable_misleading, "#fbdcbc", {{A, A}, {M, M}, {M, A}}},
    };
    int object = 1;
    for (const region_shape& r : shapes) {
        const std::vector<point> inside = clipped(r.corners, std::log10(x_lo), M, std::log10(y_lo), M);
        if (inside.size() < 3) continue;
        std::string from;
        for (std::size_t k = 0; k <= inside.size(); ++k) {
            const point& corner = inside[k % inside.size()];
            from += fmt::format("{} {:.9g},{:.9g}", k == 0 ? "from" : " to", std::pow(10.0, corner.first),
                                std::pow(10.0, corner.second));
        }
        script_ += fmt::format("set object {} polygon {} behind fc rgb '{}' fs solid 1.0 noborder\n", object++, from,
                               r.tint);
    }
    // The diagonal and the alarm limit over the data; the limit's labels outside the plot beside their
    // lines: above it for the error's, right of it for the protection level's.
    const double diagonal_from = std::max(x_lo, y_lo);
    script_ += fmt::format(
        "set arrow from {0:.9g},{0:.9g} to {1:.9g},{1:.9g} nohead lw 1.5 lc rgb '#555555' front\n"
        "set arrow from {2:.9g},{3:.9g} to {2:.9g},{1:.9g} nohead lw 1.5 dt 2 lc rgb '#d62728' front\n"
        "set arrow from {4:.9g},{2:.9g} to {1:.9g},{2:.9g} nohead lw 1.5 dt 2 lc rgb '#d62728' front\n"
        "set label \"Alarm limit {5}\" at first {2:.9g}, graph 1 center offset 0,0.9 tc rgb '#d62728'\n"
        "set label \"Alarm limit {5}\" at graph 1, first {2:.9g} left offset 0.8,0 tc rgb '#d62728'\n",
        diagonal_from, hi, a, y_lo, x_lo, metres(a));

    // The table of the regions beside the plot: a swatch of the region's tint, its name, its epochs and
    // share; then what the lines are, and the colour scale.
    const double x0 = plot_right + 190;
    double y = plot_top - 6;
    script_ += fmt::format("set label \"Regions (epochs, share)\" at screen {:.6f}, screen {:.6f} left font 'sans,12'\n",
                           screen(x0, W), screen(y, H));
    y -= 40;
    const stanford_histogram::region order[] = {
        stanford_histogram::system_unavailable, stanford_histogram::unavailable_misleading,
        stanford_histogram::normal_operation, stanford_histogram::misleading_information,
        stanford_histogram::hazardous_misleading};
    for (const stanford_histogram::region r : order) {
        const char* tint = "";
        for (const region_shape& shape : shapes)
            if (shape.region == r) tint = shape.tint;
        const std::uint64_t n = s.region_total(r);
        script_ += fmt::format(
            "set object {} rect from screen {:.6f}, screen {:.6f} to screen {:.6f}, screen {:.6f} fc rgb '{}' "
            "fs solid 1.0 border lc rgb '#888888'\n",
            object++, screen(x0, W), screen(y - 20, H), screen(x0 + 16, W), screen(y + 6, H), tint);
        script_ += fmt::format("set label \"{}\" at screen {:.6f}, screen {:.6f} left\n",
                               stanford_histogram::region_name(r), screen(x0 + 24, W), screen(y, H));
        script_ += fmt::format("set label \"{} epochs ({:.2f} %)\" at screen {:.6f}, screen {:.6f} left\n", n,
                               total > 0.0 ? 100.0 * static_cast<double>(n) / total : 0.0, screen(x0 + 24, W),
                               screen(y - 17, H));
        y -= 48;
    }
    y -= 4;
    script_ += fmt::format(
        "set arrow from screen {0:.6f}, screen {2:.6f} to screen {1:.6f}, screen {2:.6f} nohead lw 1.5 lc rgb "
        "'#555555'\n"
        "set label \"Error = protection level\" at screen {3:.6f}, screen {2:.6f} left\n"
        "set arrow from screen {0:.6f}, screen {4:.6f} to screen {1:.6f}, screen {4:.6f} nohead lw 1.5 dt 2 lc rgb "
        "'#d62728'\n"
        "set label \"Alarm limit {5}\" at screen {3:.6f}, screen {4:.6f} left\n",
        screen(x0 - 4, W), screen(x0 + 30, W), screen(y, H), screen(x0 + 38, W), screen(y - 24, H), metres(a));
    y -= 84;
    script_ += fmt::format(
        "set label \"Epochs per bin\" at screen {:.6f}, screen {:.6f} left\n"
        "set logscale cb\nset cbrange [1:*]\nset format cb '%g'\n"
        "set palette defined (0 '#7fcdbb', 1 '#1d91c0', 2 '#253494', 3 '#081d58')\n"
        "set colorbox horizontal user origin screen {:.6f}, screen {:.6f} size screen {:.6f}, screen {:.6f}\n",
        screen(x0, W), screen(y + 28, H), screen(x0, W), screen(y, H), screen(260, W), screen(16, H));
    const std::string data = plot_script_text::quoted_file_name(data_file);
    script_ += fmt::format("plot {} using 1:2:3:4:5:6:7 with boxxyerror fs solid 1.0 noborder lc palette\n", data);
}

std::optional<double> report_figures::flagged_bias(const nlohmann::json& summary, const char* group, const char* axis) {
    const auto signed_error = summary.find("signed_error");
    if (signed_error == summary.end() || !signed_error->is_object()) return std::nullopt;
    const auto g = signed_error->find(group);
    if (g == signed_error->end() || !g->is_object()) return std::nullopt;
    const auto a = g->find(axis);
    if (a == g->end() || !a->is_object()) return std::nullopt;
    const auto bias = a->find("bias");
    const auto mean = a->find("mean");
    if (bias == a->end() || !bias->is_boolean() || !bias->get<bool>() || mean == a->end() || !mean->is_number())
        return std::nullopt;
    return mean->get<double>();
}

void report_figures::add_signed(const nlohmann::json& summary, bool velocity) {
    const figure_data_writer::contents& c = *contents_;
    // The axes of the output: north, east, down, or north, east, height (up) with velocities east, north, up.
    const char* const position_axes[3] = {"North", "East", c.ned ? "Down" : "Height"};
    const char* const position_keys[3] = {"north", "east", c.ned ? "down" : "up"};  // accuracy_summary::signed_axis_keys
    const char* const velocity_axes[3] = {c.ned ? "North" : "East", c.ned ? "East" : "North", c.ned ? "Down" : "Up"};
    const char* const velocity_keys[3] = {c.ned ? "north" : "east", c.ned ? "east" : "north", c.ned ? "down" : "up"};
    const char* const* axes = velocity ? velocity_axes : position_axes;
    const char* const* keys = velocity ? velocity_keys : position_keys;
    const char* unit = velocity ? "m/s" : "m";
    const bool sigma = velocity ? c.velocity_sigma : c.position_sigma;
    const int first_column = velocity ? 8 : 2;  // the differences; their σ three columns on

    const std::string what = velocity ? "velocity" : "position";
    begin(velocity ? "signed_velocity_error" : "signed_position_error", wide_width, 900,
          fmt::format("Signed {} errors on each axis against time{}", what, sigma ? " with the stated ±3σ" : ""),
          fmt::format("Signed {} error (input less reference) on each axis of the output against time{}. Lines "
                      "break at data gaps and at epochs that were not compared; a bias the summary flags is drawn "
                      "as a dashed line.",
                      what,
                      sigma ? ", with the band of ±3σ from the input's stated covariance where it states one"
                            : "; the input states no σ to draw a band from"));
    const std::string data = lines_of(names_.figure_signed_data());
    script_ += segment_marks(false);
    if (!qualities_.empty()) figures_.back().caption += " The strip under the curves: the solution quality of each epoch.";
    script_ += fmt::format(
        "set multiplot layout 3,1 title \"Signed {} errors against time\" margins 0.09,0.97,0.10,0.90 spacing "
        "0,0.025\nset key at screen 0.5, screen 0.935 center horizontal\nset xtics format ''\nunset xlabel\n",
        what);
    for (int k = 0; k < 3; ++k) {
        // The axis holds every error (the band of an epoch with a far larger σ is cut at its edge).
        const double extent = c.signed_extent[(velocity ? 3 : 0) + k];
        const double half = extent > 0.0 ? 1.15 * extent : 1.0;
        if (k == 2) script_ += "set xtics format '%g'\n" + time_axis();
        if (k == 1) script_ += "unset key\n";
        script_ += fmt::format("set ylabel \"{} [{}]\"\nset yrange [{:.9g}:{:.9g}]\nplot ", axes[k], unit, -half, half);
        std::string clauses;
        if (sigma)
            clauses += fmt::format("{0} using 1:(-3*${1}):(3*${1}) with filledcurves fc rgb '#cfe0f3' title \"±3σ stated\", ",
                                   data, first_column + 3 + k);
        clauses += fmt::format("{} using 1:{} with lines lw 1 lc rgb '{}' title \"Signed error\"", data, first_column + k,
                               horizontal_colour);
        if (const auto bias = flagged_bias(summary, velocity ? "velocity_mps" : "position_m", keys[k]))
            clauses += fmt::format(", {:.9g} with lines dt 2 lw 2 lc rgb '{}' title \"Bias\"", *bias, vertical_colour);
        else
            clauses += fmt::format(", 0 with lines lw 1 lc rgb '#555555' notitle");
        // Below every error of the axis (the axis reaches 1.15 times the largest).
        clauses += quality_strip(lines_of(names_.figure_errors_data()), 1, 10, fmt::format("{:.9g}", -0.94 * half), k == 0);
        script_ += clauses + "\n";
    }
    script_ += "unset multiplot\n";
}

void report_figures::add_nees() {
    begin("nees", wide_width, wide_height, "NEES against time with the 95 % bound",
          fmt::format("Normalised estimation error squared (NEES) of the position against time: an honest "
                      "covariance keeps 95 % of the epochs below χ²₃(0.95) = {:.2f}.",
                      covariance_consistency::chi_square_3_95()));
    const std::string data = lines_of(names_.figure_errors_data());
    script_ += time_axis() + segment_marks(true);
    script_ += fmt::format(
        "set title \"Position NEES against time\"\nset ylabel \"NEES (dimensionless)\"\n"
        "set logscale y\n"
        "plot {0} using 1:($4 > 0 ? $4 : NaN) with lines lw 1 lc rgb '{1}' title \"NEES\", \\\n"
        "     {2:.6f} with lines dt 2 lw 2 lc rgb '{3}' title \"95 % bound ({2:.2f})\"\n",
        data, horizontal_colour, covariance_consistency::chi_square_3_95(), vertical_colour);
}

void report_figures::add_velocity() {
    begin("velocity_error", wide_width, wide_height, "Horizontal and vertical velocity error against time",
          "Velocity error against time: the length of the horizontal error and the signed vertical error.");
    const std::string data = lines_of(names_.figure_errors_data());
    script_ += time_axis() + segment_marks(true);
    script_ += fmt::format(
        "set title \"Velocity error against time\"\nset ylabel \"Error [m/s]\"\n"
        "plot {0} using 1:5 with lines lw 1 lc rgb '{1}' title \"Horizontal\", \\\n"
        "     {0} using 1:6 with lines lw 1 lc rgb '{2}' title \"Vertical\"\n",
        data, horizontal_colour, vertical_colour);
}

void report_figures::add_attitude() {
    begin("attitude_error", wide_width, wide_height, "Heading, pitch and roll differences against time",
          "Attitude differences of the input from the reference against time: heading, pitch and roll.");
    const std::string data = lines_of(names_.figure_errors_data());
    script_ += time_axis() + segment_marks(true);
    script_ += fmt::format(
        "set title \"Attitude differences against time\"\nset ylabel \"Difference [deg]\"\n"
        "plot {0} using 1:7 with lines lw 1 lc rgb '#1f77b4' title \"Heading\", \\\n"
        "     {0} using 1:8 with lines lw 1 lc rgb '#2ca02c' title \"Pitch\", \\\n"
        "     {0} using 1:9 with lines lw 1 lc rgb '#d62728' title \"Roll\"\n",
        data);
}
