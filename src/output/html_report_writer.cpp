#include "output/html_report_writer.h"

#include <fmt/format.h>

#include <cmath>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "e_any.h"
#include "monitoring/err_item.h"
#include "monitoring/err_report.h"
#include "plan/run_plan.h"
#include "output/accuracy_summary.h"
#include "buffered_output_file.h"
#include "output/figure_data_writer.h"
#include "plan/output_names.h"
#include "output/report_figures.h"
#include "output/report_page.h"
#include "program_run.h"

namespace fs = std::filesystem;

namespace {

void write_file(const std::string& path, const std::string& text) {
    buffered_output_file file;
    file.open(path);
    file.write(text);
    file.close();
}

std::string number(const nlohmann::json& j, std::initializer_list<const char*> keys, const char* format) {
    const nlohmann::json* at = &j;
    for (const char* key : keys) {
        if (!at->contains(key)) return std::string();
        at = &(*at)[key];
    }
    if (!at->is_number()) return std::string();
    return fmt::format(fmt::runtime(format), at->get<double>());
}

void add_row(report_page& page, const std::string& name, const std::string& value) {
    if (!value.empty()) page.add("summary_row", {{"name", name}, {"value", value}});
}

// The rows of the systematic errors: each estimate with its standard error, or why there is none.
void add_systematic_rows(report_page& page, const nlohmann::json& s) {
    if (!s.contains("systematic_errors")) return;
    const nlohmann::json& f = s["systematic_errors"];
    const auto triple = [](const nlohmann::json& v, const nlohmann::json& sd) {
        return fmt::format("{:.4f} ± {:.4f}, {:.4f} ± {:.4f}, {:.4f} ± {:.4f} m", v[0].get<double>(),
                           sd[0].get<double>(), v[1].get<double>(), sd[1].get<double>(), v[2].get<double>(),
                           sd[2].get<double>());
    };
    const nlohmann::json& axes = f["axes"];
    if (f.contains("offset_m"))
        add_row(page,
                fmt::format("Systematic offset b ({}, {}, {})", axes[0].get<std::string>(), axes[1].get<std::string>(),
                            axes[2].get<std::string>()),
                triple(f["offset_m"], f["offset_std_m"]));
    if (f.contains("time_offset_s"))
        add_row(page, "Time offset τ (> 0: the input is late; time_offset = −τ corrects it)",
                fmt::format("{:.6f} ± {:.6f} s", f["time_offset_s"].get<double>(), f["time_offset_std_s"].get<double>()));
    else if (f.contains("time_offset_observable"))
        add_row(page, "Time offset τ", "not observable");
    if (f.contains("lever_arm_m"))
        add_row(page, "Lever-arm mismatch Δl (forward, right, down; lever_arm = −Δl corrects it)",
                triple(f["lever_arm_m"], f["lever_arm_std_m"]));
    else if (f.contains("lever_arm_observable"))
        add_row(page, "Lever-arm mismatch Δl", "not observable");
    if (f.contains("rms_before_m"))
        add_row(page, "RMS error before / after the fitted model",
                fmt::format("{:.4f} m / {:.4f} m over {} epochs", f["rms_before_m"].get<double>(),
                            f["rms_after_m"].get<double>(), f["epochs"].get<std::uint64_t>()));
    if (f.contains("whole_second_offset_s")) {
        const double k = f["whole_second_offset_s"].get<double>();
        add_row(page, "Whole-second offset (not applied)",
                fmt::format("the input looks {:g} s {}", std::fabs(k), k > 0.0 ? "late" : "early"));
    }
}

void fill_summary(report_page& page, const nlohmann::json& s) {
    const nlohmann::json& epochs = s["epochs"];
    if (epochs.contains("compared")) {
        const auto analysed = epochs["analysed"].get<std::uint64_t>();
        const auto compared = epochs["compared"].get<std::uint64_t>();
        add_row(page, "Epochs compared",
                fmt::format("{} of {} analysed ({:.1f} %)", compared, analysed,
                            analysed ? 100.0 * double(compared) / double(analysed) : 0.0));
    } else {
        add_row(page, "Epochs analysed", fmt::format("{}", epochs["analysed"].get<std::uint64_t>()));
    }
    const nlohmann::json& gaps = s["data_gaps"];
    if (gaps.contains("nominal_interval_s"))
        add_row(page, "Data gaps",
                fmt::format("{}: intervals longer than the nominal interval {:g} s ({}) by more than {:g} s ({})",
                            gaps["count"].get<std::uint64_t>(), gaps["nominal_interval_s"].get<double>(),
                            gaps["nominal_interval_from"].get<std::string>(), gaps["threshold_s"].get<double>(),
                            gaps["threshold_from"].get<std::string>()));
    add_row(page, "CEP (horizontal 50 %)", number(s, {"position_error_m", "horizontal", "cep"}, "{:.3f} m"));
    add_row(page, "R95 (horizontal 95 %)", number(s, {"position_error_m", "horizontal", "r95"}, "{:.3f} m"));
    add_row(page, "2DRMS", number(s, {"position_error_m", "horizontal", "2drms"}, "{:.3f} m"));
    add_row(page, "Horizontal maximum", number(s, {"position_error_m", "horizontal", "max"}, "{:.3f} m"));
    add_row(page, "Vertical 95 %", number(s, {"position_error_m", "vertical", "p95"}, "{:.3f} m"));
    add_row(page, "Vertical maximum", number(s, {"position_error_m", "vertical", "max"}, "{:.3f} m"));
    add_row(page, "3D 95 %", number(s, {"position_error_m", "3d", "p95"}, "{:.3f} m"));
    add_row(page, "Horizontal velocity 95 %", number(s, {"velocity_error_mps", "horizontal", "p95"}, "{:.3f} m/s"));
    add_row(page, "Attitude rotation 95 %", number(s, {"attitude_error_deg", "total", "p95"}, "{:.3f} deg"));
    if (s.contains("consistency") && s["consistency"].contains("nees_mean")) {
        const nlohmann::json& c = s["consistency"];
        add_row(page, "NEES mean (3 for an honest covariance)", number(s, {"consistency", "nees_mean"}, "{:.2f}"));
        add_row(page, "NEES within the 95 % bound",
                fmt::format("{:.1f} %", 100.0 * c["nees_within_95"].get<double>()));
        add_row(page, "Covariance consistency", c["verdict"].get<std::string>());
    }
    if (s.contains("integrity")) {
        const nlohmann::json& i = s["integrity"];
        add_row(page, "Integrity test", i["test"].get<std::string>());
        for (const char* key :
             {"normal_operation", "false_alarm", "fault_detection", "loss_of_integrity", "missed_detection"}) {
            std::string name = key;
            for (char& c : name)
                if (c == '_') c = ' ';
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
            add_row(page, name + " (3D availability test)", fmt::format("{:.2f} %", 100.0 * i[key].get<double>()));
        }
    }
    add_systematic_rows(page, s);
    for (const nlohmann::json& r : s["requirements"]) {
        const std::string value = r.contains("value") ? fmt::format("{:g}", r["value"].get<double>()) : "none";
        add_row(page, "Requirement " + r["name"].get<std::string>(),
                fmt::format("{}: limit {:g}, value {}", r["met"].get<bool>() ? "met" : "NOT met",
                            r["limit"].get<double>(), value));
    }
}

// A file name as a relative link: every byte but the unreserved ones percent-encoded, so that "#", "?" or
// "%" in a name stay part of it.
std::string relative_link(const std::string& name) {
    std::string link;
    for (const unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            link += static_cast<char>(c);
        else
            link += fmt::format("%{:02X}", c);
    }
    return link;
}

// Why the file at path is not a drawn figure: "" for a PNG image (its signature and a first chunk that is
// the image header), else what is wrong with it.
std::string image_problem(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) return "no image";
    if (!fs::is_regular_file(status)) return "not a file";
    if (fs::file_size(path, ec) == 0) return "an empty file";
    char head[16] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(head, sizeof head);
    if (in.gcount() < static_cast<std::streamsize>(sizeof head) ||
        std::string(head, 8) != std::string("\x89PNG\r\n\x1a\n", 8) || std::string(head + 12, 4) != "IHDR")
        return "not a PNG image";
    return "";
}

}  // namespace

html_report_writer::outcome html_report_writer::write(const run_plan& plan, const std::string& options_file,
                                                      const accuracy_summary& summary,
                                                      const figure_data_writer& data, err_report& errors) {
    const pathscore_options& options = plan.options();
    const std::string prefix = options.get_output_file();
    outcome result;
    const output_names& names = plan.names();
    result.page_path = names.html_page();

    const report_figures figures(data, summary.document(), prefix);
    const std::string script_path = names.figures_script();
    write_file(script_path, figures.script());

    // gnuplot runs in the folder of the outputs, where the script names every file by its name alone. It
    // gets the script as "./NAME": a name starting with "<" would be a command to it, one starting with "-"
    // an option. The images of an earlier run go first, so that only what this run drew is shown.
    std::error_code ignored;
    const fs::path script = fs::absolute(script_path, ignored);
    const fs::path folder = script.parent_path();
    const fs::path log_path = fs::absolute(names.gnuplot_log(), ignored);
    fs::remove(log_path, ignored);
    for (const report_figures::figure& f : figures.figures()) fs::remove(folder / f.image, ignored);
    program_call call;
    call.program = "gnuplot";
    call.arguments = {"./" + script.filename().string()};
    call.work_folder = folder.string();
    call.output_file = log_path.string();
    call.error_file = log_path.string();
    call.time_limit = gnuplot_time_limit;
    const auto start = std::chrono::steady_clock::now();
    const program_outcome run = run_program(call);
    result.gnuplot_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::string not_drawn;
    if (!run.started)
        not_drawn = fmt::format("gnuplot could not be started ({}); install gnuplot and put it on PATH",
                                run.failure);
    else if (run.timed_out)
        not_drawn = fmt::format("gnuplot did not finish within {} s", gnuplot_time_limit.count());
    else if (run.exit_code != 0)
        not_drawn = fmt::format("gnuplot failed (exit code {}); its messages are in {}", run.exit_code,
                                log_path.string());
    result.figures_drawn = not_drawn.empty();
    if (!result.figures_drawn)
        errors.warn("html_report_writer.write",
                    "The figures of the HTML report were not drawn: " + not_drawn + " (script " + script_path + ")");

    // gnuplot may end well and still leave a figure undrawn: the page shows only the images that are there.
    std::vector<const report_figures::figure*> drawn;
    std::vector<std::pair<const report_figures::figure*, std::string>> missing;
    if (result.figures_drawn) {
        for (const report_figures::figure& f : figures.figures()) {
            const std::string problem = image_problem(folder / f.image);
            if (problem.empty())
                drawn.push_back(&f);
            else
                missing.emplace_back(&f, problem);
        }
    }
    if (!missing.empty()) {
        std::string list;
        for (const auto& [f, problem] : missing) list += fmt::format("{}{} ({})", list.empty() ? "" : ", ", f->image, problem);
        errors.warn("html_report_writer.write",
                    fmt::format("The figures of the HTML report were not all drawn: {} of {} images are missing or "
                                "not PNG images after gnuplot ended: {}; its messages are in {} (script {})",
                                missing.size(), figures.figures().size(), list, log_path.string(), script_path));
    }

    report_page page;
    const std::string id = options.get_id();
    page.set("run_id", id.empty() ? std::string("run") : id);
    page.set("run_name", options.lineage_.get_name().value_or(""));
    page.set("version", summary.document().value("version", std::string()));
    page.set("options_file", options_file);
    page.set("input_file", options.get_trajectory_input_file());
    page.set("reference_file",
             plan.comparing() ? options.get_ref_sol_file() : std::string("(no reference)"));
    page.set("output_prefix", prefix);
    fill_summary(page, summary.document());

    int warnings = 0;
    for (int i = 0; i < errors.get_item_count(); ++i) {
        const err_item& item = errors.get_item(i);
        const std::string level = item.get_status().value_or("");
        if (level != "WARN" && level != "ERROR" && level != "FATAL") continue;
        page.add("warning", {{"level", level}, {"text", item.get_description().value_or("")}});
        ++warnings;
    }
    if (warnings == 0) page.add("no_warning", {});
    page.set("status", errors.get_status());

    if (!result.figures_drawn) {
        page.add("figures_missing", {{"reason", not_drawn + "."}});
    } else if (figures.figures().empty()) {
        page.add("figures_missing", {{"reason", "the run compared no epoch with a reference."}});
    } else {
        for (const auto& [f, problem] : missing)
            page.add("figure_not_drawn", {{"alt", f->alt}, {"image", f->image}, {"reason", problem}});
        for (const report_figures::figure* f : drawn) {
            page.add("figure", {{"anchor", f->anchor},
                                {"image", relative_link(f->image)},
                                {"alt", f->alt},
                                {"caption", f->caption},
                                {"width", std::to_string(f->width)},
                                {"height", std::to_string(f->height)}});
            result.images.push_back(f->image);
        }
    }
    write_file(result.page_path, page.text());
    return result;
}
