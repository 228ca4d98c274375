/*
 * Writes the data files behind the drift figures and appends the plot commands that draw them.
 * write_drift_figure_data reads the drift_analysis directly and writes two files: one row per path
 * length or duration with its relative-error percentiles, and one block per segment with its
 * horizontal error curve. The report_figures methods read the run's summary JSON instead and
 * address those files by block index and column number. The file layout and the script must
 * therefore change together: blocks are separated by two blank lines, which the script's "index"
 * counts.
 */
#include "output/drift_figures.h"

#include <fmt/format.h>

#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/drift_analysis.h"
#include "buffered_output_file.h"
#include "output/accuracy_summary.h"
#include "output/plot_script_text.h"
#include "output/report_figures.h"

using nlohmann::json;

namespace {

// Size handed to begin for the relative-error figures; the segment figure uses panel_height per
// drawn label plus 60 instead.
constexpr int drift_width = 1000;
constexpr int drift_height = 520;
constexpr int panel_height = 300;
// Distances are blue and durations green, as the caption of the box figure says in words.
constexpr const char* distance_colour = "#1f77b4";
constexpr const char* duration_colour = "#2ca02c";
// The colours of the lengths and durations against time, in turn.
constexpr const char* pair_colours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                        "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};
// A figure of the segments draws at most this many labels, and this many segments of each.
constexpr std::size_t labels_drawn = 6;
// Segments beyond this count within one label are dropped from its panel, not thinned evenly.
constexpr std::size_t segments_drawn = 12;

// One row per length: column 1 is the quoted "key unit" used as tick label, column 2 the x place,
// columns 3–7 the 5th–95th percentiles of the metre error, and columns 8–10 the mean, median and
// 95th percentile of the percentage. position is shared across calls, so durations continue the
// numbering after distances.
void write_block(fmt::memory_buffer& out, const std::vector<drift_analysis::pair_statistics>& stats,
                 const char* unit, std::size_t& position) {
    for (const drift_analysis::pair_statistics& s : stats) {
        const quantile_sketch& e = s.spatial;
        const quantile_sketch& p = s.percent;
        fmt::format_to(std::back_inserter(out), "\"{} {}\" {} {:.6f} {:.6f} {:.6f} {:.6f} {:.6f} {:.6f} {:.6f} {:.6f}\n",
                       s.key, unit, position++, e.percentile(5.0), e.percentile(25.0), e.percentile(50.0),
                       e.percentile(75.0), e.percentile(95.0), p.mean(), p.percentile(50.0), p.percentile(95.0));
    }
}

}  // namespace

void write_drift_figure_data(const drift_analysis& drift, const output_names& names) {
    // The relative file is written only when the analysis holds relative errors; add_drift relies
    // on the summary having "relative_error" in the same case.
    if (drift.relative()) {
        fmt::memory_buffer out;
        fmt::format_to(std::back_inserter(out),
                       "# length, place on the axis, 3D relative position error (m) p5 p25 p50 p75 p95, its "
                       "percentage of the length: mean p50 p95\n");
        std::size_t position = 0;
        if (!drift.by_distance().empty()) write_block(out, drift.by_distance(), "m", position);
        if (!drift.by_distance().empty() && !drift.by_time().empty()) {
            fmt::format_to(std::back_inserter(out), "\n\n");
            // Skips one x place as a visual gap. add_drift counts the same extra place. With 3
            // lengths at 0–2 and 2 durations, the durations land at 4 and 5.
            ++position;  // a space between the distances and the durations
        }
        if (!drift.by_time().empty()) write_block(out, drift.by_time(), "s", position);
        buffered_output_file file;
        file.open(names.figure_relative_data());
        file.write(fmt::to_string(out));
        file.close();
    }
    // One block per segment, in the order of drift.segments(). The script uses a segment's
    // position in the summary's "list" as its block number.
    if (drift.has_segments()) {
        buffered_output_file file;
        file.open(names.figure_segments_data());
        fmt::memory_buffer out;
        fmt::format_to(std::back_inserter(out), "# seconds since the segment's first compared epoch, horizontal error (m)\n");
        bool first = true;
        for (const drift_analysis::segment_result& r : drift.segments()) {
            if (!first) fmt::format_to(std::back_inserter(out), "\n\n");
            first = false;
            // An empty curve still gets a row, so its block exists and the blocks after it keep
            // their numbers.
            if (r.curve.empty()) fmt::format_to(std::back_inserter(out), "0 NaN\n");
            for (const auto& [t, h] : r.curve) fmt::format_to(std::back_inserter(out), "{:.3f} {:.6f}\n", t, h);
        }
        file.write(fmt::to_string(out));
        file.close();
    }
}

// Appends up to four figures from the summary: the box plot of relative errors, the
// percentage-per-length lines, the pairs against time, and the segment panels.
void report_figures::add_drift(const json& summary) {
    const auto relative = summary.find("relative_error");
    if (relative != summary.end()) {
        const bool distances = relative->contains("by_distance");
        const bool durations = relative->contains("by_time");
        // The same count of x places write_drift_figure_data used, including the gap. For 3
        // lengths and 2 durations this is 6, giving an x range up to 5.7 with the last box at 5.
        const std::size_t count = (distances ? (*relative)["by_distance"].size() : 0) +
                                  (durations ? (*relative)["by_time"].size() : 0) + (distances && durations ? 1 : 0);
        const std::string data = plot_script_text::quoted_file_name(names_.figure_relative_data());
        begin("relative_error", drift_width, drift_height,
              "Relative position error per path length and per duration",
              "Relative position error: the 3D change of the position error between the two ends of every pair of "
              "epochs one path length (blue) or one duration (green) apart. Boxes from the 25th to the 75th "
              "percentile with the median, whiskers from the 5th to the 95th percentile.");
        script_ += fmt::format(
            "set title \"Relative position error per length and duration\"\n"
            "set xlabel \"Reference path length or duration\"\nset ylabel \"3D relative position error [m]\"\n"
            "set style fill solid 0.35 border\nset boxwidth 0.5\nset xrange [-0.7:{:.1f}]\nset yrange [0:*]\n"
            "set xtics nomirror\n",
            static_cast<double>(count) - 0.3);
        std::string plot;
        int index = 0;
        // index advances only for groups that are present. When only durations exist they are
        // block 0, matching the file, where no distance block precedes them.
        for (const auto& [present, colour, title] :
             {std::tuple{distances, distance_colour, "Over a path length"}, std::tuple{durations, duration_colour, "Over a duration"}}) {
            if (!present) continue;
            // Each group needs two plot items. The candlesticks use columns x, p25, p5, p95, p75
            // for box and whiskers. A second, flat candle at the median draws the black median
            // line.
            plot += fmt::format(
                "{}{} index {} using 2:4:3:7:6:xtic(1) with candlesticks whiskerbars 0.5 lc rgb '{}' title \"{}\", \\\n"
                "     {} index {} using 2:5:5:5:5 with candlesticks lw 2 lc rgb '#000000' notitle",
                plot.empty() ? "plot " : ", \\\n     ", data, index, colour, title, data, index);
            ++index;
        }
        script_ += plot + "\n";

        // Index 0 is the distance block here because distances, when present, are always written
        // first.
        if (distances) {
            const json averages = relative->value("averages", json::object());
            std::string mean;
            if (averages.contains("position_percent"))
                mean = fmt::format(" The mean over every pair of every length is {} %.",
                                   accuracy_summary::figure_text(averages["position_percent"].get<double>(), 3));
            begin("relative_error_percent", drift_width, drift_height,
                  "Relative position error in percent of the path length",
                  "The 3D relative position error as a percentage of the path length, per length: mean, median and "
                  "95th percentile." + mean);
            script_ += fmt::format(
                "set title \"Relative position error in % of the path length\"\n"
                "set xlabel \"Reference path length\"\nset ylabel \"Error [% of the length]\"\n"
                "set xrange [-0.5:{0:.1f}]\nset yrange [0:*]\n"
                "plot {1} index 0 using 2:8:xtic(1) with linespoints lw 2 pt 7 lc rgb '{2}' title \"Mean\", \\\n"
                "     {1} index 0 using 2:9 with linespoints lw 2 pt 5 dt 3 lc rgb '{2}' title \"Median\", \\\n"
                "     {1} index 0 using 2:10 with linespoints lw 2 pt 9 dt 2 lc rgb '#ff7f0e' title \"95th percentile\"\n",
                static_cast<double>((*relative)["by_distance"].size()) - 0.5, data, distance_colour);
        }
    }

    if (relative != summary.end()) add_relative_against_time(*relative);

    const auto segments = summary.find("segments");
    // Without a segment list, the segment figure is left out.
    if (segments == summary.end() || !segments->contains("list")) return;
    // The segments of each label that have compared epochs, by their block in the data file.
    std::vector<std::string> labels;
    std::map<std::string, std::vector<std::size_t>> blocks;
    const json& list = (*segments)["list"];
    for (std::size_t k = 0; k < list.size(); ++k) {
        const std::string label = list[k]["label"].get<std::string>();
        // Segments with no compared epochs are skipped, but k stays their position in the list and
        // so their block in the data file.
        if (list[k].value("compared", std::uint64_t{0}) == 0) continue;
        // labels keeps the order of first appearance; the map alone would sort by name.
        if (!blocks.count(label)) labels.push_back(label);
        blocks[label].push_back(k);
    }
    if (labels.empty()) return;
    const std::size_t panels = std::min(labels.size(), labels_drawn);
    std::string left_out;
    if (labels.size() > labels_drawn)
        left_out += fmt::format(" Only the first {} of the {} labels are drawn.", labels_drawn, labels.size());
    bool thinned = false;
    // Checked over all labels, including those beyond the drawn panels, so the caption can mention
    // thinning that no drawn panel shows.
    for (const auto& [label, k] : blocks) thinned = thinned || k.size() > segments_drawn;
    if (thinned) left_out += fmt::format(" At most {} segments of a label are drawn.", segments_drawn);
    begin("segment_errors", drift_width, static_cast<int>(panels) * panel_height + 60,
          "Horizontal error against time in the segments of each label",
          "Horizontal position error against the time since each segment's first compared epoch, one panel a "
          "label and one line a segment (named by its start)." + left_out);
    const std::string data = plot_script_text::quoted_file_name(names_.figure_segments_data());
    script_ += fmt::format("set multiplot layout {},1\nset key outside right top vertical\n"
                           "set xlabel \"Time since the segment's first compared epoch [s]\"\n"
                           "set ylabel \"Horizontal error [m]\"\nset yrange [0:*]\n",
                           panels);
    for (std::size_t l = 0; l < panels; ++l) {
        const std::vector<std::size_t>& k = blocks[labels[l]];
        script_ += "set title " + plot_script_text::quoted_title(labels[l]) + "\nplot ";
        // Each line is titled by its segment's start, rounded by figure_text to one decimal.
        for (std::size_t s = 0; s < std::min(k.size(), segments_drawn); ++s)
            script_ += fmt::format("{}{} index {} using 1:2 with lines lw 1.5 title {}", s == 0 ? "" : ", \\\n     ",
                                   data, k[s],
                                   plot_script_text::quoted_title(fmt::format(
                                       "{} s", accuracy_summary::figure_text(list[k[s]]["start"].get<double>(), 1))));
        script_ += "\n";
    }
    script_ += "unset multiplot\n";
}

// Draws every pair from the record file of relative errors against its start time, coloured by its
// length or duration.
void report_figures::add_relative_against_time(const json& relative) {
    // Every length and duration: its kind in the record file, its key and unit, its value.
    struct series {
        const char* kind;  // the record file's KIND
        std::string key, unit;
        double length;
    };
    std::vector<series> all;
    std::uint64_t pairs = 0;
    bool pose = false;
    for (const auto& [group, kind, unit] : {std::tuple{"by_distance", "path", "m"}, std::tuple{"by_time", "time", "s"}}) {
        if (!relative.contains(group)) continue;
        for (const auto& [key, entry] : relative[group].items()) {
            pairs += entry.value("pairs", std::uint64_t{0});
            pose = pose || entry.contains("pose_translation_m");
            // The JSON keys must parse as numbers; std::stod throws on any that do not.
            all.push_back({kind, key, unit, std::stod(key)});
        }
    }
    // No pairs in either group means no figure.
    if (pairs == 0) return;
    // One pass over the record file of the pairs: each pair a point coloured by its length or duration.
    const std::uint64_t step = (pairs + line_points - 1) / line_points;
    // Each pair's colour as a 24-bit RGB number, that of its length or duration (lc rgb variable).
    const auto rgb = [](std::size_t k) { return std::stoul(pair_colours[k % std::size(pair_colours)] + 1, nullptr, 16); };
    std::string colour = "0";
    // Builds a nested conditional from the last series outward, so the first series is tested
    // first. A row matches on its kind in column 3 and a value in column 4 within a relative 1e-6
    // of the length (±0.0001 for 100 m). Rows matching none are drawn as 0, black.
    for (std::size_t k = all.size(); k-- > 0;)
        colour = fmt::format("(strcol(3) eq \"{}\" && abs($4 - {:.9g}) <= {:.3g} ? {} : {})", all[k].kind, all[k].length,
                             1e-6 * all[k].length, rgb(k), colour);
    const std::string what = pose ? "Relative pose error" : "Relative position error";
    begin("relative_error_time", drift_width, drift_height, what + " of every pair against its start time",
          (pose ? std::string("The translation of the relative pose error E = (Q_i⁻¹Q_j)⁻¹(P_i⁻¹P_j)")
                : std::string("The 3D relative position error")) +
              " of every pair of epochs against the time of its start, one colour a path length or duration." +
              (step > 1 ? fmt::format(" One pair in {} is drawn.", step) : std::string()));
    script_ += time_axis();
    script_ += fmt::format("set title \"{} against time\"\nset ylabel \"{} [m]\"\nset yrange [0:*]\n", what,
                           pose ? "Translation of the relative pose error" : "3D relative position error");
    const std::string data = plot_script_text::quoted_file_name(names_.relative_errors());
    // x is the time relative to the report's time origin. y is column 5 for pose errors, otherwise
    // the norm of columns 7–9.
    script_ += fmt::format("plot {} {}using ($1 - {:.6f}):{}:{} with points pt 7 ps 0.4 lc rgb variable notitle",
                           data, step > 1 ? fmt::format("every {} ", step) : std::string(), contents_->time_origin_s,
                           pose ? "5" : "(sqrt($7**2 + $8**2 + $9**2))", colour);
    // Invisible NaN plots give each series a legend entry in its colour, since the points
    // themselves carry no title.
    for (std::size_t k = 0; k < all.size(); ++k)
        script_ += fmt::format(", \\\n     NaN with points pt 7 ps 1 lc rgb '{}' title {}",
                               pair_colours[k % std::size(pair_colours)],
                               plot_script_text::quoted_title(all[k].key + " " + all[k].unit));
    script_ += "\n";
}
