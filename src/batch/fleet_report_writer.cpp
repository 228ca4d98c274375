/*
 * Builds the fleet's HTML page, FLEET_REPORT.html, from a fleet_summary in the given folder.
 * make_figures writes the data files and one gnuplot script for up to two figures: a bar chart of
 * each run's R95 and vertical 95 % against the fleet's limits, and the fleet's error distribution
 * from its merged sketches. write draws that script first, so the page knows which images exist,
 * then fills a report_page template with the fleet table, one row per run, the failed runs, and
 * each figure or the reason it is missing. The page file is written last, and the outcome gives
 * its path, the images drawn and any reason none were.
 */
#include "batch/fleet_report_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include "analysis/quantile_sketch.h"
#include "batch/fleet_report_template.h"
#include "batch/fleet_summary.h"
#include "output/accuracy_summary.h"
#include "buffered_output_file.h"
#include "output/figure_data_writer.h"
#include "output/gnuplot_drawing.h"
#include "output/gps_time_text.h"
#include "output/html_report_writer.h"
#include "output/plot_script_text.h"
#include "output/report_figures.h"
#include "output/report_page.h"
#include "output/table_text.h"
#include "output/json_lookup.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The script names its data files and images without a folder, since its header says gnuplot draws
// them in the fleet's folder, while write_file is given the full path.
constexpr const char* page_name = "FLEET_REPORT.html";
constexpr const char* script_name = "FLEET_REPORT_FIGURES.plt";
constexpr const char* log_name = "FLEET_REPORT_gnuplot.log";
constexpr const char* runs_data = "FLEET_REPORT_runs.dat";
constexpr const char* cdf_data = "FLEET_REPORT_cdf.dat";

// The requirement lines use the same colour as the bars they bound, so a limit reads against its
// own figure.
constexpr const char* horizontal_colour = "#1f77b4";
constexpr const char* vertical_colour = "#d62728";

// Metres in the table of runs (column_largest: the column's largest magnitude), or a dash.
std::string metres_or_dash(const std::optional<double>& v, double column_largest) {
    // An absent figure shows as a dash rather than a number.
    return v ? accuracy_summary::figure_text(*v, 3, column_largest) + " m" : "—";
}

// The largest magnitude of one figure over the runs: a column of the table of runs.
double runs_largest(const fleet_summary& fleet, std::optional<double> fleet_summary::run_figures::*figure) {
    // Starting at 0 makes a column with no finite value give 0. NaN and infinities are skipped,
    // and negatives count by magnitude: -2.5, 1.0 and NaN give 2.5.
    double most = 0.0;
    for (std::size_t i = 0; i < fleet.runs().size(); ++i)
        if (const std::optional<double> v = fleet.figures_of_run(i).*figure; v && std::isfinite(*v))
            most = std::max(most, std::fabs(*v));
    return most;
}

// Every file this writer makes is written in one open, write and close.
void write_file(const std::string& path, const std::string& text) {
    buffered_output_file file;
    file.open(path);
    file.write(text);
    file.close();
}

// A text from outside (a run's name, which a merge of summaries takes from a file name) as a gnuplot
// title: its control characters, which no gnuplot string may hold, become "?".
std::string plot_text(std::string text) {
    // Bytes below 0x20 and DEL are replaced before quoting: "a\tb" becomes "a?b".
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return plot_script_text::quoted_title(text);
}

// When a run's data were compared: the UTC time of its first compared epoch (or its seconds, without a
// GPS week), and how long.
std::pair<std::string, std::string> span_of(const json& s) {
    // Both the first epoch and the length must be present; otherwise the span shows a dash and an
    // empty length.
    const auto first = number_at(s, {"compared_span", "first"});
    const auto seconds = number_at(s, {"compared_span", "seconds"});
    if (!first || !seconds) return {"—", ""};
    const auto week = s.find("gps_week");
    const std::string length = accuracy_summary::figure_text(*seconds, 3) + " s";
    // The UTC time is given only for an integer GPS week; any other week falls back to the bare
    // seconds.
    if (week != s.end() && week->is_number_integer())
        return {gps_time_text::utc(week->get<std::int64_t>(), *first), length};
    return {accuracy_summary::figure_text(*first, 3) + " s", length};
}

// The run's own page (its summary's prefix + "_REPORT.html") as a link relative to folder; empty when the
// run wrote none.
std::string page_link(const fleet_run& run, const fs::path& folder) {
    // The page is found by swapping the summary's suffix: ".../run1_SUMMARY.json" gives
    // ".../run1_REPORT.html".
    const std::string suffix = "_SUMMARY.json";
    const std::string& summary = run.summary_file;
    // The name must be strictly longer than the suffix, so the page name keeps a non-empty prefix.
    if (summary.size() <= suffix.size() ||
        summary.compare(summary.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::string();
    const fs::path page = summary.substr(0, summary.size() - suffix.size()) + "_REPORT.html";
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable page from throwing: it simply gets no
    // link.
    if (!fs::is_regular_file(page, ec)) return std::string();
    // Both paths are made absolute before relative() is taken. Any error along the way, or an
    // empty result, means no link.
    const fs::path relative = fs::relative(fs::absolute(page, ec), fs::absolute(folder, ec), ec);
    if (ec || relative.empty()) return std::string();
    return gnuplot_drawing::relative_link(relative.generic_string());
}

// Each byte outside letters, digits, "-", "_" and "." becomes "_": "run 1/a" gives the anchor
// "run_1_a".
std::string anchor_of(const std::string& name) {
    std::string anchor;
    for (const unsigned char c : name)
        anchor += std::isalnum(c) || c == '-' || c == '_' || c == '.' ? static_cast<char>(c) : '_';
    return anchor;
}

void add_row(report_page& page, const std::string& name, const std::string& value) {
    // A row with an empty value is left out, so a figure that produced no text adds nothing.
    if (!value.empty()) page.add("summary_row", {{"name", name}, {"value", value}});
}

void fill_fleet_table(report_page& page, const json& f) {
    const json& runs = f["runs"];
    // Missing counts read as 0 through value(), so a sparse summary still gives a full sentence.
    std::string text =
        fmt::format("{} of {} finished, {} failed, {} missed their requirements", runs.value("finished", 0),
                    runs.value("total", 0), runs.value("failed", 0), runs.value("missed_requirements", 0));
    // The count without a summary is appended only when it is positive.
    if (runs.value("without_summary", 0) > 0)
        text += fmt::format(", {} without a summary", runs.value("without_summary", 0));
    add_row(page, "Runs", text);
    const auto compared = number_at(f, {"epochs", "compared"});
    const auto analysed = number_at(f, {"epochs", "analysed"});
    // The share is guarded against zero analysed epochs, where it is 0. For example, 450 of 500
    // gives 90 %.
    if (compared && analysed)
        add_row(
            page, "Epochs compared",
            fmt::format("{:.0f} of {:.0f} analysed ({} %)", *compared, *analysed,
                        accuracy_summary::figure_text(*analysed > 0 ? 100.0 * *compared / *analysed : 0.0, 1)));
    html_report_writer::add_error_rows(page, f);
    for (const json& r : f["requirements"]) {
        const std::string name = r.value("name", std::string());
        // A non-empty unit marks a limit as a maximum ("at most"); an empty unit marks a minimum
        // ("at least").
        const char* unit = accuracy_summary::requirement_unit(name);
        const auto limit = number_at(r, {"limit"});
        const auto value = number_at(r, {"value"});
        // A requirement without a numeric limit gets no row.
        if (!limit) continue;
        add_row(page, "Requirement " + name,
                fmt::format("{}: {} {} (the strictest limit of the runs), value {}",
                            r.value("met", false) ? "met" : "NOT met", *unit ? "at most" : "at least",
                            accuracy_summary::requirement_figure(*limit, unit),
                            value ? accuracy_summary::requirement_figure(*value, unit) : "none"));
    }
}

// A run's requirements in a word: met, how many missed, none set; "—" for a run without a summary.
std::pair<std::string, std::string> requirements_of(const fleet_run& run) {
    // The second element is the class the page gives the cell: empty, "met" or "missed".
    if (!run.summary) return {"—", ""};
    const auto list = run.summary->find("requirements");
    // A missing, non-array or empty list reads "none set".
    if (list == run.summary->end() || !list->is_array() || list->empty()) return {"none set", ""};
    std::size_t missed = 0;
    // Items that are not objects never count as missed, and an item without "met" counts as met.
    for (const json& r : *list) missed += r.is_object() && !r.value("met", true);
    // For example, three requirements with one "met": false give "NOT met (1 of 3 missed)".
    if (missed == 0) return {fmt::format("met ({} of {})", list->size(), list->size()), "met"};
    return {fmt::format("NOT met ({} of {} missed)", missed, list->size()), "missed"};
}

// The script of the fleet's figures, and the figures.
struct fleet_figures {
    std::string script;
    std::vector<report_figures::figure> figures;
};

// The bar figure is made only when at least one run has R95 or vertical 95 %. The CDF is made only
// when the fleet has merged horizontal sketches.
fleet_figures make_figures(const fleet_summary& fleet, const fs::path& folder) {
    fleet_figures out;
    out.script = "# Figures of the fleet's page, drawn by gnuplot in the fleet's folder.\nset encoding utf8\n";
    const json& f = fleet.to_json();

    // R95 and vertical 95 % per run that has them, against the fleet's limits.
    std::string data = "# run number, R95 (m), vertical 95 % (m)\n";
    std::string tics;
    int bars = 0;
    double top = 0.0;  // the largest bar or requirement: the axis ends above it
    for (std::size_t i = 0; i < fleet.runs().size(); ++i) {
        const fleet_run& run = fleet.runs()[i];
        const std::optional<double> r95 = fleet.figures_of_run(i).r95;
        const std::optional<double> v95 = fleet.figures_of_run(i).vertical_95;
        // A run with neither figure gets no bar and no tic, so bar numbers count only the drawn
        // runs, from 1.
        if (!r95 && !v95) continue;
        ++bars;
        // A run with only one figure still gets a row, with the other written as NaN.
        data += fmt::format("{} {:.9g} {:.9g}\n", bars, r95 ? *r95 : NAN, v95 ? *v95 : NAN);
        top = std::max({top, r95.value_or(0.0), v95.value_or(0.0)});
        // Each tic maps a run's quoted name to its bar number, separated by commas.
        tics += fmt::format("{}{} {}", tics.empty() ? "" : ", ", plot_text(run.name), bars);
    }
    if (bars > 0) {
        write_file((folder / runs_data).string(), data);
        // The width grows 46 pixels per bar within 900 to 2400. Ten bars give 620, raised to 900;
        // thirty give 1540; fifty give 2460, cut to 2400.
        const int width = std::clamp(160 + 46 * bars, 900, 2400);
        const int height = 600;
        report_figures::figure r;
        r.anchor = "r95_per_run";
        r.image = "FLEET_REPORT_r95.png";
        r.width = width;
        r.height = height;
        r.alt = "R95 and vertical 95 % of every run against the requirements";
        r.caption = "R95 and vertical 95 % of every run that compared positions";
        std::string levels;
        // Only horizontal_95 and vertical_95 limits draw lines. Each limit also raises top, so its
        // line stays inside the y range.
        for (const json& q : f["requirements"]) {
            const std::string name = q.value("name", std::string());
            const auto limit = number_at(q, {"limit"});
            if (!limit || (name != "horizontal_95" && name != "vertical_95")) continue;
            const bool horizontal = name == "horizontal_95";
            top = std::max(top, *limit);
            levels += fmt::format(", \\\n     {:.9g} with lines dt 2 lw 2 lc rgb '{}' title \"{} requirement {}\"",
                                  *limit, horizontal ? horizontal_colour : vertical_colour,
                                  horizontal ? "R95" : "Vertical 95 %", report_figures::metres(*limit));
            // The first limit joins the caption with ", with" and a second with " and", giving
            // "..., with the R95 requirement (...) and the vertical 95 % requirement (...)".
            r.caption += fmt::format("{} the {} requirement ({}, the strictest limit of the runs)",
                                     r.caption.find(", with") == std::string::npos ? ", with" : " and",
                                     horizontal ? "R95" : "vertical 95 %", report_figures::metres(*limit));
        }
        r.caption += ".";
        // The y axis ends at 1.12 × top, or at 1 when nothing is positive. The x range leaves 0.4
        // of margin at each end. The two boxes of a run sit 0.19 either side of its number, each
        // 0.36 wide. Tics are rotated beyond ten bars.
        out.script += fmt::format(
            "\n# {}\nreset\nset terminal pngcairo size {},{} noenhanced font 'sans,11'\nset output '{}'\n"
            "set grid ytics lc rgb '#d8d8d8'\nset key outside below center horizontal noautotitle\n"
            "set title \"R95 and vertical 95 % per run\"\nset ylabel \"Error [m]\"\nset yrange [0:{:.6f}]\n"
            "set xrange [0.4:{:.1f}]\nset xtics ({}) {}\nset boxwidth 0.36\nset style fill solid 0.85 noborder\n"
            "plot '{}' using ($1-0.19):2 with boxes lc rgb '{}' title \"R95\", \\\n"
            "     '{}' using ($1+0.19):3 with boxes lc rgb '{}' title \"Vertical 95 %\"{}\n",
            r.anchor, width, height, r.image, top > 0.0 ? 1.12 * top : 1.0, bars + 0.6, tics,
            bars > 10 ? "rotate by -40 left" : "", runs_data, horizontal_colour, runs_data, vertical_colour,
            levels);
        out.figures.push_back(std::move(r));
    }

    // The fleet's error distribution, from its merged sketches.
    const auto sketches = f.find("sketches");
    // The CDF needs both the fleet's horizontal error figures and its merged horizontal sketch.
    // The vertical sketch is optional and empty when absent.
    if (f.contains("position_error_m") && f["position_error_m"].contains("horizontal") && sketches != f.end() &&
        sketches->contains("position_error_m") && (*sketches)["position_error_m"].contains("horizontal")) {
        const json& s = (*sketches)["position_error_m"];
        const quantile_sketch horizontal = quantile_sketch::from_json(s["horizontal"]);
        const quantile_sketch vertical =
            s.contains("vertical") ? quantile_sketch::from_json(s["vertical"]) : quantile_sketch();
        figure_data_writer::write_cdf((folder / cdf_data).string(), horizontal, vertical);
        report_figures::figure c;
        c.anchor = "fleet_error_cdf";
        c.image = "FLEET_REPORT_cdf.png";
        c.width = 1000;
        c.height = 580;
        c.alt = "Cumulative distribution of the fleet's horizontal and vertical errors";
        c.caption = "All the runs' epochs together. " + report_figures::cdf_caption(f["position_error_m"]);
        out.script += fmt::format(
            "\n# {}\nreset\nset terminal pngcairo size {},{} noenhanced font 'sans,11'\nset output '{}'\n"
            "set grid lc rgb '#d8d8d8'\nset key outside below center horizontal noautotitle\n",
            c.anchor, c.width, c.height, c.image);
        out.script += report_figures::cdf_commands(f["position_error_m"], cdf_data);
        out.figures.push_back(std::move(c));
    }
    return out;
}

}  // namespace

fleet_report_writer::outcome fleet_report_writer::write(const fleet_summary& fleet, const std::string& folder) {
    outcome result;
    const fs::path dir(folder);
    result.page_path = (dir / page_name).string();
    const json& f = fleet.to_json();

    const fleet_figures figures = make_figures(fleet, dir);
    std::vector<std::string> images;
    for (const report_figures::figure& figure : figures.figures) images.push_back(figure.image);
    gnuplot_drawing::outcome drawn;
    // Without figures, no script is written and gnuplot is not started. drawn then stays default,
    // with nothing missing and an empty not_drawn.
    if (!figures.figures.empty()) {
        write_file((dir / script_name).string(), figures.script);
        drawn = gnuplot_drawing::draw((dir / script_name).string(), (dir / log_name).string(), images);
    }
    result.not_drawn = drawn.not_drawn;

    report_page page(fleet_report_template::text);
    const std::size_t total = fleet.runs().size();
    page.set("title", fmt::format("Fleet of {} run{}", total, total == 1 ? "" : "s"));
    page.set("subtitle", "pathscore fleet report · pathscore " + f.value("version", std::string()) + " · " +
                             (dir / "FLEET_SUMMARY.json").string());
    fill_fleet_table(page, f);
    page.set(
        "runs_note",
        "Each run's figures from its own summary's sketches and counts, as FLEET_RUNS.csv gives them; a run's "
        "name links to its page when it wrote one (html_report_ON).");

    bool failures = false;
    // The column maxima are computed once over all runs before any row, so every cell of a column
    // is formatted against the same largest value.
    const struct {
        double cep, r95, vertical_95, horizontal_max, sigma_factor;
    } largest = {runs_largest(fleet, &fleet_summary::run_figures::cep), runs_largest(fleet, &fleet_summary::run_figures::r95),
                 runs_largest(fleet, &fleet_summary::run_figures::vertical_95),
                 runs_largest(fleet, &fleet_summary::run_figures::horizontal_max),
                 runs_largest(fleet, &fleet_summary::run_figures::sigma_factor)};
    for (std::size_t i = 0; i < fleet.runs().size(); ++i) {
        const fleet_run& run = fleet.runs()[i];
        // The figures of the table of runs, as FLEET_RUNS.csv has them.
        const fleet_summary::run_figures& row = fleet.figures_of_run(i);
        // A run without a summary is read from an empty object, so its span and input lookups fall
        // back to dashes.
        const json empty = json::object();
        const json& s = run.summary ? *run.summary : empty;
        const auto [requirements, requirements_class] = requirements_of(run);
        const std::optional<double> k = row.sigma_factor;
        std::string input = "—";
        // The input file is shown only when "input" is an object holding a string "file".
        if (const auto in = s.find("input");
            in != s.end() && in->is_object() && in->contains("file") && (*in)["file"].is_string())
            input = (*in)["file"].get<std::string>();
        page.add("run", {{"anchor", anchor_of(run.name)},
                         {"link", page_link(run, dir)},
                         {"name", run.name},
                         {"input", input},
                         {"span_from", span_of(s).first},
                         {"span_length", span_of(s).second},
                         {"compared", row.compared ? table_text::count(*row.compared) : "—"},
                         {"cep", metres_or_dash(row.cep, largest.cep)},
                         {"r95", metres_or_dash(row.r95, largest.r95)},
                         {"v95", metres_or_dash(row.vertical_95, largest.vertical_95)},
                         {"hmax", metres_or_dash(row.horizontal_max, largest.horizontal_max)},
                         {"k", k ? accuracy_summary::figure_text(*k, 1, largest.sigma_factor) : "—"},
                         {"requirements", requirements},
                         {"requirements_class", requirements_class},
                         {"exit_code", run.exit_code ? std::to_string(*run.exit_code) : "—"}});
    }
    // A failed run whose exit code is not an integer is one that did not finish.
    for (const json& failed : f["failed_runs"]) {
        failures = true;
        const std::string error = failed.value("first_error", std::string());
        page.add("failed", {{"name", failed.value("name", std::string())},
                            {"exit_code", failed["exit_code"].is_number_integer()
                                              ? "exit code " + std::to_string(failed["exit_code"].get<int>())
                                              : std::string("did not finish")},
                            {"error", error.empty() ? std::string() : ": " + error}});
    }
    // The heading and closing parts of the failed-runs section are added only when at least one
    // failed run was listed.
    if (failures) {
        page.add("failed_heading", {});
        page.add("failed_end", {});
    }

    // There are three cases: no figure was made, gnuplot failed as a whole (its reason is shown),
    // or figures are placed one by one.
    if (figures.figures.empty()) {
        page.add("figures_missing", {{"reason", "no run compared positions with a reference."}});
    } else if (!drawn.not_drawn.empty()) {
        page.add("figures_missing", {{"reason", drawn.not_drawn + "."}});
    } else {
        for (const report_figures::figure& figure : figures.figures) {
            const auto missing = std::find_if(drawn.missing.begin(), drawn.missing.end(),
                                              [&](const auto& m) { return m.first == figure.image; });
            // An image gnuplot did not produce gets a placeholder with its reason and is left out
            // of result.images.
            if (missing != drawn.missing.end()) {
                page.add("figure_not_drawn",
                         {{"alt", figure.alt}, {"image", figure.image}, {"reason", missing->second}});
                continue;
            }
            page.add("figure", {{"anchor", figure.anchor},
                                {"image", gnuplot_drawing::relative_link(figure.image)},
                                {"alt", figure.alt},
                                {"caption", figure.caption},
                                {"width", std::to_string(figure.width)},
                                {"height", std::to_string(figure.height)}});
            result.images.push_back(figure.image);
        }
    }
    // The page is written only after drawing, so its figure entries match the images that exist.
    write_file(result.page_path, page.text());
    return result;
}
