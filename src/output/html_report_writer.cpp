/*
 * Builds the HTML page of a run: writes the gnuplot script of its figures, has them drawn, fills a
 * report_page from the summary JSON with tables, requirements, warnings and the drawn figures,
 * then writes the page. Each helper fills one part of the page from one key of the summary and
 * adds nothing when that key is absent, and add_row drops any row whose value is empty, so a
 * figure the summary lacks leaves no row. write calls them in a fixed order: drawing comes first,
 * so that its problems are already warnings in err_report when the warnings are copied onto the
 * page.
 */
#include "output/html_report_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "e_any.h"
#include "monitoring/err_item.h"
#include "monitoring/err_report.h"
#include "options/template_ids.h"
#include "plan/run_plan.h"
#include "output/accuracy_summary.h"
#include "buffered_output_file.h"
#include "output/figure_data_writer.h"
#include "output/gnuplot_drawing.h"
#include "output/gps_time_text.h"
#include "output/json_lookup.h"
#include "plan/output_names.h"
#include "output/report_figures.h"
#include "output/quality_categories.h"
#include "output/report_page.h"
#include "output/table_text.h"

namespace fs = std::filesystem;

namespace {

// Writes the whole text in one write between open and close.
void write_file(const std::string& path, const std::string& text) {
    buffered_output_file file;
    file.open(path);
    file.write(text);
    file.close();
}

// A figure of the summary rounded as the summary's text rounds it (accuracy_summary::figure_text; in a table,
// column_largest is its column's largest magnitude), with its unit; empty when the summary does not have it.
std::string number(const nlohmann::json& j, std::initializer_list<const char*> keys, int decimals, const char* unit,
                   double column_largest = 0.0) {
    // number_at follows the keys down the nested objects; a missing value gives an empty string,
    // which add_row then drops. A non-empty unit is appended after one space, and an empty unit
    // appends nothing.
    const std::optional<double> value = number_at(j, keys);
    if (!value) return std::string();
    return accuracy_summary::figure_text(*value, decimals, column_largest) + (*unit ? std::string(" ") + unit : "");
}

// A share (0..1) as the summary's text gives it: a percentage of at least four significant digits.
std::string percent(double share, int decimals = 1) { return accuracy_summary::figure_text(100.0 * share, decimals) + " %"; }

// The k-th number of an array as the page's figures are rounded.
std::string number(const nlohmann::json& array, std::size_t k, int decimals) {
    // at(k) throws when the array has fewer than k + 1 elements.
    return accuracy_summary::figure_text(array.at(k).get<double>(), decimals);
}

void add_row(report_page& page, const std::string& name, const std::string& value) {
    // This empty check is what lets every helper pass an empty text for a figure the summary does
    // not have.
    if (!value.empty()) page.add("summary_row", {{"name", name}, {"value", value}});
}

// The rows of the systematic errors: each estimate with its standard error, or why there is none.
void add_systematic_rows(report_page& page, const nlohmann::json& s) {
    // Without systematic_errors in the summary, the page gets none of these rows.
    if (!s.contains("systematic_errors")) return;
    const nlohmann::json& f = s["systematic_errors"];
    // Rounded as the summary's text rounds them; an estimate the data do not determine as "not determined (± σ)".
    const auto with_std = [](const nlohmann::json& v, const nlohmann::json& sd, bool determined) {
        // Null is tested before the flag, so a component outside the model reads "not in the
        // model" whatever its flag says.
        if (v.is_null()) return std::string("not in the model");
        if (!determined) return "not determined (± " + accuracy_summary::figure_text(sd.get<double>(), 4) + ")";
        return accuracy_summary::figure_text(v.get<double>(), 4) + " ± " + accuracy_summary::figure_text(sd.get<double>(), 4);
    };
    // When the summary has no "determined" flags, every component counts as determined; this
    // object has the same keys and shapes that triple and the time-offset rows look up.
    const nlohmann::json no_flags = {{"time_offset_s", true}, {"offset_m", {true, true, true}}, {"lever_arm_m", {true, true, true}}};
    const nlohmann::json& determined = f.contains("determined") ? f["determined"] : no_flags;
    // Formats the three components of one vector, each with its standard error and its own flag,
    // with a single " m" after the third.
    const auto triple = [&](const char* key, const char* std_key) {
        const nlohmann::json& v = f[key];
        const nlohmann::json& sd = f[std_key];
        const nlohmann::json& d = determined[key];
        return with_std(v[0], sd[0], d[0].get<bool>()) + ", " + with_std(v[1], sd[1], d[1].get<bool>()) + ", " +
               with_std(v[2], sd[2], d[2].get<bool>()) + " m";
    };
    const nlohmann::json& axes = f["axes"];
    if (f.contains("offset_m"))
        add_row(page,
                fmt::format("Systematic offset b ({}, {}, {})", axes[0].get<std::string>(), axes[1].get<std::string>(),
                            axes[2].get<std::string>()),
                triple("offset_m", "offset_std_m"));
    // Only one time-offset row is written: an information-only offset first (always shown as
    // determined), then a fitted offset, then only the note that it is not observable. An
    // undetermined fitted offset gets no " s", because its text already ends in the parenthesised
    // σ.
    if (f.contains("time_offset_information_only"))
        add_row(page, "Time offset τ (for information only)",
                with_std(f["time_offset_s"], f["time_offset_std_s"], true) +
                    " s: it cannot be told from a lever arm without attitude");
    else if (f.contains("time_offset_s"))
        add_row(page, "Time offset τ (> 0: the input is late; time_offset = −τ corrects it)",
                with_std(f["time_offset_s"], f["time_offset_std_s"], determined["time_offset_s"].get<bool>()) +
                    (determined["time_offset_s"].get<bool>() ? " s" : ""));
    else if (f.contains("time_offset_observable"))
        add_row(page, "Time offset τ", "not observable");
    // The axes of the lever arm default to "reference attitude" when the summary does not name
    // them.
    if (f.contains("lever_arm_m"))
        add_row(page,
                fmt::format("Lever-arm mismatch Δl (forward, right, down, on the {}; lever_arm = −Δl corrects it)",
                            f.value("lever_arm_axes", std::string("reference attitude"))),
                triple("lever_arm_m", "lever_arm_std_m"));
    else if (f.contains("lever_arm_observable"))
        add_row(page, "Lever-arm mismatch Δl", "not observable");
    // The robust-fit row needs both the method "robust" and the count of down-weighted epochs.
    if (f.contains("method") && f["method"] == "robust" && f.contains("down_weighted"))
        add_row(page, "Systematic-error fit", fmt::format("robust (Huber weights): {} of {} epochs down-weighted",
                                                          f["down_weighted"].get<std::uint64_t>(),
                                                          f["robust_epochs"].get<std::uint64_t>()));
    if (f.contains("rms_before_m"))
        add_row(page, "RMS error before / after the fitted model",
                fmt::format("{} m / {} m over {} epochs", accuracy_summary::figure_text(f["rms_before_m"].get<double>(), 3),
                            accuracy_summary::figure_text(f["rms_after_m"].get<double>(), 3),
                            f["epochs"].get<std::uint64_t>()));
    // The sign picks the word and the magnitude is printed: -2 gives "the input looks 2 s early",
    // 3 gives "3 s late".
    if (f.contains("whole_second_offset_s")) {
        const double k = f["whole_second_offset_s"].get<double>();
        add_row(page, "Whole-second offset (not applied)",
                fmt::format("the input looks {:g} s {}", std::fabs(k), k > 0.0 ? "late" : "early"));
    }
}

// The alignment the input was put onto the reference by: the method and the transform.
void add_alignment_rows(report_page& page, const nlohmann::json& s) {
    // Without alignment in the summary, neither alignment row is written.
    if (!s.contains("alignment")) return;
    const nlohmann::json& a = s["alignment"];
    // Angle and scale are printed with fixed decimals (6 and 9); translation and RMS go through
    // figure_text with 4 decimals, the RMS with an empty unit because " m" is in the format text.
    add_row(page, "Alignment",
            fmt::format("{} from {} compared epochs, on the North, East, Down axes of the local origin: p' = s·R·p + t "
                        "with rotation {:.6f} deg, t = ({}, {}, {}) m, s = {:.9f}; RMS of the 3D error "
                        "{} m before, {} m after",
                        a["method"].get<std::string>(), a["epochs"].get<std::uint64_t>(),
                        a["rotation_angle_deg"].get<double>(), number(a["translation_m"], 0, 4),
                        number(a["translation_m"], 1, 4), number(a["translation_m"], 2, 4),
                        a["scale"].get<double>(), number(a, {"rms_before_m"}, 4, ""), number(a, {"rms_after_m"}, 4, "")));
    // R is read as R[row][column] and printed as three row triples, first row first.
    const nlohmann::json& R = a["rotation"];
    add_row(page, "Alignment rotation R (rows)",
            fmt::format("({:.9f}, {:.9f}, {:.9f}) ({:.9f}, {:.9f}, {:.9f}) ({:.9f}, {:.9f}, {:.9f})",
                        R[0][0].get<double>(), R[0][1].get<double>(), R[0][2].get<double>(), R[1][0].get<double>(),
                        R[1][1].get<double>(), R[1][2].get<double>(), R[2][0].get<double>(), R[2][1].get<double>(),
                        R[2][2].get<double>()));
}

void fill_summary(report_page& page, const nlohmann::json& s) {
    const nlohmann::json& epochs = s["epochs"];
    // When the summary counts compared epochs, the row gives them as a share of the analysed: 950
    // of 1000 gives a share of 0.95, shown as a percentage. No analysed epoch gives a share of 0,
    // not a division by zero.
    if (epochs.contains("compared")) {
        const auto analysed = epochs["analysed"].get<std::uint64_t>();
        const auto compared = epochs["compared"].get<std::uint64_t>();
        add_row(page, "Epochs compared",
                fmt::format("{} of {} analysed ({})", compared, analysed,
                            percent(analysed ? double(compared) / double(analysed) : 0.0)));
    } else {
        add_row(page, "Epochs analysed", fmt::format("{}", epochs["analysed"].get<std::uint64_t>()));
    }
    add_alignment_rows(page, s);
    const nlohmann::json& gaps = s["data_gaps"];
    // The data-gaps row is written only when the summary states the nominal interval it measured
    // the gaps against.
    if (gaps.contains("nominal_interval_s"))
        add_row(page, "Data gaps",
                fmt::format("{}: intervals longer than the nominal interval {} s ({}) by more than {} s ({})",
                            gaps["count"].get<std::uint64_t>(),
                            accuracy_summary::figure_text(gaps["nominal_interval_s"].get<double>(), 3),
                            gaps["nominal_interval_from"].get<std::string>(),
                            accuracy_summary::figure_text(gaps["threshold_s"].get<double>(), 3),
                            gaps["threshold_from"].get<std::string>()));
    html_report_writer::add_error_rows(page, s);
    if (s.contains("integrity")) {
        const nlohmann::json& i = s["integrity"];
        add_row(page, "Integrity test", i["test"].get<std::string>());
        // Each key becomes a row name: underscores become spaces and the first letter is raised,
        // so "false_alarm" gives "False alarm (3D availability test)", printed with 4 decimals.
        for (const char* key :
             {"normal_operation", "false_alarm", "fault_detection", "loss_of_integrity", "missed_detection"}) {
            std::string name = key;
            for (char& c : name)
                if (c == '_') c = ' ';
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
            add_row(page, name + " (3D availability test)", percent(i[key].get<double>(), 4));
        }
    }
    // The systematic-error rows come after the error and integrity rows in the table.
    add_systematic_rows(page, s);
}

// The stated figures of the trajectory on its own, as rows of the summary table.
void fill_trajectory(report_page& page, const nlohmann::json& s) {
    // Without a trajectory section, none of these rows is written; each row is dropped on its own
    // when its figure is missing.
    if (!s.contains("trajectory")) return;
    const nlohmann::json& t = s["trajectory"];
    add_row(page, "Trajectory span", number(t, {"time_span", "seconds"}, 3, "s"));
    add_row(page, "Median interval", number(t, {"median_interval_s"}, 3, "s"));
    add_row(page, "Mean rate", number(t, {"mean_rate_hz"}, 3, "Hz"));
    // The gap row needs the "gaps" object, since its count is read directly.
    if (t.contains("gaps"))
        add_row(page, "Gaps (count, longest, total)",
                fmt::format("{}, {}, {}", t["gaps"]["count"].get<std::uint64_t>(), number(t, {"gaps", "longest_s"}, 3, "s"),
                            number(t, {"gaps", "total_s"}, 3, "s")));
    add_row(page, "Path length", number(t, {"length_m"}, 3, "m"));
    add_row(page, "Speed mean", number(t, {"speed_mps", "mean"}, 3, "m/s"));
    add_row(page, "Speed 95 %", number(t, {"speed_mps", "p95"}, 3, "m/s"));
    // Without stated sigmas the value is empty, so add_row drops both σ rows.
    add_row(page, "Stated horizontal σ 50 % / 95 %",
            t.contains("stated_sigma_m") ? number(t, {"stated_sigma_m", "horizontal", "p50"}, 3, "m") + " / " +
                                               number(t, {"stated_sigma_m", "horizontal", "p95"}, 3, "m")
                                         : std::string());
    add_row(page, "Stated vertical σ 50 % / 95 %",
            t.contains("stated_sigma_m") ? number(t, {"stated_sigma_m", "vertical", "p50"}, 3, "m") + " / " +
                                               number(t, {"stated_sigma_m", "vertical", "p95"}, 3, "m")
                                         : std::string());
}

// The signed errors' table: one row per component, its bias when the summary flags one.
void fill_signed_errors(report_page& page, const nlohmann::json& s) {
    // Set empty first so that the page always has this key; the note is set only at the end, after
    // at least one group was looked at.
    page.set("signed_errors", "");
    if (!s.contains("signed_error")) return;
    const std::pair<const char*, const char*> groups[] = {
        {"position_m", "m"}, {"velocity_mps", "m/s"}, {"attitude_deg", "deg"}};
    // The output frame decides which axis keys signed_axis_keys gives for each group.
    const bool ned = s["output_frame"].get<std::string>() == "NED_NED_HPR";
    for (const auto& [key, unit] : groups) {
        if (!s["signed_error"].contains(key)) continue;
        const nlohmann::json& group = s["signed_error"][key];
        const char* const* axes = accuracy_summary::signed_axis_keys(key, ned);
        // Every component of the group is gathered before any row is formatted, so that
        // column_largest rounds each column of the group against the same largest magnitude.
        std::vector<const nlohmann::json*> rows;
        for (int k = 0; k < 3; ++k)
            if (group.contains(axes[k])) rows.push_back(&group[axes[k]]);
        for (int k = 0; k < 3; ++k) {
            if (!group.contains(axes[k])) continue;
            const nlohmann::json& c = group[axes[k]];
            // The row name is the group key up to its first underscore followed by the axis key,
            // e.g. "velocity_mps" gives "velocity" and then the axis.
            const std::string name = fmt::format("{} {}", std::string(key).substr(0, std::string(key).find('_')), axes[k]);
            const auto cell = [&](const char* figure, const char* cell_unit) {
                return number(c, {figure}, 3, cell_unit, column_largest(rows, {figure}));
            };
            // The figures are unitless because the unit is in the component name; only the bias
            // cell repeats the mean with its unit.
            page.add("signed_row", {{"component", fmt::format("{} ({})", name, unit)},
                                    {"count", table_text::count(c["count"].get<std::uint64_t>())},
                                    {"mean", cell("mean", "")},
                                    {"std", cell("std", "")},
                                    {"rms", cell("rms", "")},
                                    {"min", cell("min", "")},
                                    {"max", cell("max", "")},
                                    {"bias", c["bias"].get<bool>() ? "bias " + cell("mean", unit) : "-"}});
        }
    }
    page.set("signed_errors",
             "Input less reference on each axis (population std). A bias is flagged where |mean| exceeds both 3 × "
             "std/√(effective samples) and 10 % of the RMS; the effective samples are n·(1 − r1)/(1 + r1), r1 the "
             "lag-1 autocorrelation of consecutive compared epochs.");
}

// The table of the compared epochs of each solution quality: epochs, share of the analysed, CEP, R95 and
// vertical 95 %, each quality named and coloured as in the figures.
void fill_by_quality(report_page& page, const nlohmann::json& s) {
    // Set empty first, like the signed errors, so that the key exists when the table has no rows.
    page.set("by_quality", "");
    if (!s.contains("by_quality") || !s["by_quality"].contains("flags")) return;
    const nlohmann::json& flags = s["by_quality"]["flags"];
    // Only the flags with position errors take part in the column rounding, the same ones that get
    // a row.
    std::vector<const nlohmann::json*> rows;
    for (const auto& item : flags)
        if (item.contains("position_error_m")) rows.push_back(&item);
    if (rows.empty()) return;
    const std::initializer_list<const char*> cep = {"position_error_m", "horizontal", "p50"};
    const std::initializer_list<const char*> r95 = {"position_error_m", "horizontal", "p95"};
    const std::initializer_list<const char*> v95 = {"position_error_m", "vertical", "p95"};
    // The rows follow the order of quality_categories::of_summary, and each category is looked up
    // by its flag number as a string, e.g. flag 4 under "4".
    for (const quality_categories::category& c : quality_categories::of_summary(s)) {
        const nlohmann::json& item = flags[std::to_string(c.flag)];
        if (!item.contains("position_error_m")) continue;
        page.add("quality_row", {{"quality", fmt::format("{} ({})", c.name, c.flag)},
                                 {"colour", c.colour},
                                 {"count", table_text::count(item["epochs"].get<std::uint64_t>())},
                                 {"share", accuracy_summary::figure_text(100.0 * item["share"].get<double>(), 1,
                                                                         100.0 * column_largest(rows, {"share"})) + " %"},
                                 {"cep", number(item, cep, 3, "m", column_largest(rows, cep))},
                                 {"r95", number(item, r95, 3, "m", column_largest(rows, r95))},
                                 {"v95", number(item, v95, 3, "m", column_largest(rows, v95))}});
    }
    page.set("by_quality",
             "The analysed epochs of each solution quality flag of the input, their share of the analysed epochs, and "
             "the horizontal (CEP, R95) and vertical 95 % errors of those compared.");
}

// Each requirement with its limit and value, rounded and with units as the table's figures.
void fill_requirements(report_page& page, const accuracy_summary& summary) {
    // A requirement without a value reads "none"; a requirement with a unit reads "at most" its
    // limit, one without a unit "at least".
    for (const accuracy_summary::requirement& r : summary.requirements()) {
        const std::string value = r.value ? accuracy_summary::requirement_figure(*r.value, r.unit) : "none";
        add_row(page, "Requirement " + r.name,
                fmt::format("{}: {} {}, value {}", r.met ? "met" : "NOT met", *r.unit ? "at most" : "at least",
                            accuracy_summary::requirement_figure(r.limit, r.unit), value));
    }
}

// The page's title: the run identifier when the options name the run, else the input file's name.
std::string page_title(const std::string& id, const std::string& input_file) {
    // A template id does not name a run, so it never becomes the title. A file name that is empty,
    // as for a path ending in "/", falls back to the whole input path.
    if (!id.empty() && !template_ids::is_template_id(id)) return id;
    const std::string name = fs::path(input_file).filename().string();
    return name.empty() ? input_file : name;
}

// When the data were taken: the date and GPS week of the first compared epoch and the span compared (of the
// first and last analysed epoch in a run that compared none); for times in plain seconds, the span alone.
// Empty without an epoch.
std::string data_time(const nlohmann::json& s, const figure_data_writer& data) {
    // The compared span is used when the summary has one; otherwise the trajectory's first and
    // last analysed epochs are used, and without any epoch the text is empty.
    const bool compared = s.contains("compared_span");
    if (!compared && data.get_trajectory().epochs == 0) return std::string();
    const double first = compared ? s["compared_span"]["first"].get<double>() : data.get_trajectory().time_origin_s;
    const double last = compared ? s["compared_span"]["last"].get<double>() : data.get_trajectory().last_s;
    const char* what = compared ? "compared" : "analysed (no comparison)";
    // Without an integer GPS week the times stay plain seconds, and the first letter of what is
    // raised, so the text starts with "Compared from" or "Analysed (no comparison) from".
    if (!s.contains("gps_week") || !s["gps_week"].is_number_integer())
        return fmt::format("{}{} from {} s to {} s ({} s); the data's times are seconds without a GPS week or a date.",
                           static_cast<char>(std::toupper(static_cast<unsigned char>(what[0]))), what + 1,
                           accuracy_summary::figure_text(first, 3), accuracy_summary::figure_text(last, 3),
                           accuracy_summary::figure_text(last - first, 3));
    const std::int64_t week = s["gps_week"].get<std::int64_t>();
    // The date is taken from the first epoch of the span.
    return fmt::format("Data of {}, GPS week {}: {} from {} to {} ({} s).", gps_time_text::utc_date(week, first), week,
                       what, gps_time_text::epoch(week, first), gps_time_text::epoch(week, last),
                       accuracy_summary::figure_text(last - first, 3));
}

}  // namespace

// Each row is dropped when the summary does not have its figure; the three NEES rows are written
// only when the consistency section has a NEES mean.
void html_report_writer::add_error_rows(report_page& page, const nlohmann::json& s) {
    add_row(page, "CEP (horizontal 50 %)", number(s, {"position_error_m", "horizontal", "cep"}, 3, "m"));
    add_row(page, "R95 (horizontal 95 %)", number(s, {"position_error_m", "horizontal", "r95"}, 3, "m"));
    add_row(page, "2DRMS", number(s, {"position_error_m", "horizontal", "2drms"}, 3, "m"));
    add_row(page, "Horizontal maximum", number(s, {"position_error_m", "horizontal", "max"}, 3, "m"));
    add_row(page, "Vertical 95 %", number(s, {"position_error_m", "vertical", "p95"}, 3, "m"));
    add_row(page, "Vertical maximum", number(s, {"position_error_m", "vertical", "max"}, 3, "m"));
    add_row(page, "3D 95 %", number(s, {"position_error_m", "3d", "p95"}, 3, "m"));
    add_row(page, "Horizontal velocity 95 %", number(s, {"velocity_error_mps", "horizontal", "p95"}, 3, "m/s"));
    add_row(page, "Attitude rotation 95 %", number(s, {"attitude_error_deg", "total", "p95"}, 3, "deg"));
    if (s.contains("consistency") && s["consistency"].contains("nees_mean")) {
        const nlohmann::json& c = s["consistency"];
        add_row(page, "NEES mean (3 for an honest covariance)", number(s, {"consistency", "nees_mean"}, 3, ""));
        add_row(page, "NEES within the 95 % bound", percent(c["nees_within_95"].get<double>()));
        add_row(page, "Covariance consistency", c["verdict"].get<std::string>());
    }
}

// The tables are filled in this order: summary rows, trajectory, signed errors, then solution
// quality.
void html_report_writer::add_tables(report_page& page, const nlohmann::json& summary) {
    fill_summary(page, summary);
    fill_trajectory(page, summary);
    fill_signed_errors(page, summary);
    fill_by_quality(page, summary);
}

html_report_writer::outcome html_report_writer::write(const run_plan& plan, const std::string& options_file,
                                                      const accuracy_summary& summary,
                                                      const figure_data_writer& data, err_report& errors) {
    const pathscore_options& options = plan.options();
    const std::string prefix = options.get_output_file();
    outcome result;
    const output_names& names = plan.names();
    result.page_path = names.html_page();

    // The figures are built from the data and the summary before anything is drawn, and their
    // script is written out so that gnuplot can read it.
    const report_figures figures(data, summary.document(), prefix);
    const std::string script_path = names.figures_script();
    write_file(script_path, figures.script());

    // gnuplot runs in the folder of the outputs, where the script names every file by its name alone; the
    // images of an earlier run go first, so that only what this run drew is shown.
    std::vector<std::string> images;
    // Only the image names are passed to draw, and draw reports its problems by those same names.
    for (const report_figures::figure& f : figures.figures()) images.push_back(f.image);
    const gnuplot_drawing::outcome run = gnuplot_drawing::draw(script_path, names.gnuplot_log(), images);
    result.gnuplot_seconds = run.seconds;
    const std::string& not_drawn = run.not_drawn;
    // Drawn here means that gnuplot ended well; single images may still be missing.
    result.figures_drawn = not_drawn.empty();
    if (!result.figures_drawn)
        errors.warn("html_report_writer.write",
                    "The figures of the HTML report were not drawn: " + not_drawn + " (script " + script_path + ")");

    // gnuplot may end well and still leave a figure undrawn: the page shows only the images that are there.
    std::vector<const report_figures::figure*> drawn;
    std::vector<std::pair<const report_figures::figure*, std::string>> missing;
    // Each figure is matched to its problem by image name. When gnuplot did not end well, both
    // lists stay empty and the page shows only the reason.
    if (result.figures_drawn) {
        for (const report_figures::figure& f : figures.figures()) {
            const auto problem = std::find_if(run.missing.begin(), run.missing.end(),
                                              [&](const auto& m) { return m.first == f.image; });
            if (problem == run.missing.end())
                drawn.push_back(&f);
            else
                missing.emplace_back(&f, problem->second);
        }
    }
    if (!missing.empty()) {
        std::error_code ignored;
        std::string list;
        // The images are joined with ", ", each followed by its problem in parentheses.
        for (const auto& [f, problem] : missing) list += fmt::format("{}{} ({})", list.empty() ? "" : ", ", f->image, problem);
        errors.warn("html_report_writer.write",
                    fmt::format("The figures of the HTML report were not all drawn: {} of {} images are missing or "
                                "not PNG images after gnuplot ended: {}; its messages are in {} (script {})",
                                missing.size(), figures.figures().size(), list,
                                fs::absolute(names.gnuplot_log(), ignored).string(), script_path));
    }

    report_page page;
    const std::string id = options.get_id();
    page.set("title", page_title(id, options.get_trajectory_input_file()));
    page.set("run_id", id);
    // The line under the title: only the parts the run has, one separator between two.
    std::string subtitle = "pathscore report";
    // The lineage name is added only when it is set and not empty.
    if (const std::string name = options.lineage_.get_name().value_or(""); !name.empty()) subtitle += " · " + name;
    // A summary without a version leaves "pathscore " with nothing after it.
    subtitle += " · pathscore " + summary.document().value("version", std::string());
    page.set("subtitle", subtitle);
    if (const std::string when = data_time(summary.document(), data); !when.empty())
        page.add("data_time", {{"text", when}});
    page.set("options_file", options_file);
    page.set("input_file", options.get_trajectory_input_file());
    // A run that compares nothing shows "(no reference)" instead of a reference file.
    page.set("reference_file",
             plan.comparing() ? options.get_ref_sol_file() : std::string("(no reference)"));
    page.set("output_prefix", prefix);
    // The requirement rows go into the same summary table after the other rows.
    add_tables(page, summary.document());
    fill_requirements(page, summary);

    // Only WARN, ERROR and FATAL items reach the page. They include the drawing warnings above,
    // which is why drawing must come before this loop.
    int warnings = 0;
    for (int i = 0; i < errors.get_item_count(); ++i) {
        const err_item& item = errors.get_item(i);
        const std::string level = item.get_status().value_or("");
        if (level != "WARN" && level != "ERROR" && level != "FATAL") continue;
        page.add("warning", {{"level", level}, {"text", item.get_description().value_or("")}});
        ++warnings;
    }
    // A page with no such item gets the block that says so.
    if (warnings == 0) page.add("no_warning", {});
    page.set("status", errors.get_status());

    // There are three cases: gnuplot did not end well, so its reason is shown; there is no figure,
    // because no epoch was analysed; or the undrawn images are listed with their problems before
    // the drawn figures.
    if (!result.figures_drawn) {
        page.add("figures_missing", {{"reason", not_drawn + "."}});
    } else if (figures.figures().empty()) {
        page.add("figures_missing", {{"reason", "the run analysed no epoch."}});
    } else {
        for (const auto& [f, problem] : missing)
            page.add("figure_not_drawn", {{"alt", f->alt}, {"image", f->image}, {"reason", problem}});
        for (const report_figures::figure* f : drawn) {
            page.add("figure", {{"anchor", f->anchor},
                                {"image", gnuplot_drawing::relative_link(f->image)},
                                {"alt", f->alt},
                                {"caption", f->caption},
                                {"width", std::to_string(f->width)},
                                {"height", std::to_string(f->height)}});
            result.images.push_back(f->image);
        }
    }
    // The page is written last, after the warnings of this run, including those from drawing, are
    // on it.
    write_file(result.page_path, page.text());
    return result;
}
