/*
 * Lists the files a run writes and the files it reads from the options, then compares them with
 * same_file. Outputs are compared with every input, checked for a fleet's file name, and compared
 * with one another. same_file asks the filesystem whether two names are one file and, failing
 * that, compares paths made absolute and resolved. Each clash becomes one readable sentence naming
 * both files and their roles.
 */
#include "output/output_collision_check.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "options/pathscore_options.h"
#include "plan/output_names.h"
#include "output/report_figures.h"

namespace fs = std::filesystem;

namespace {

// The path made absolute and resolved as far as it exists (links and "..").
std::string resolved(const std::string& path) {
    // When the path cannot be made absolute, it comes back unchanged.
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return path;
    // weakly_canonical resolves the part that exists and appends the rest. If it fails, the
    // absolute path is still cleaned of "." and "..".
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : canonical).string();
}

}  // namespace

bool output_collision_check::same_file(const std::string& a, const std::string& b) {
    // Unset names, such as a missing metadata or times file, would otherwise match each other.
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    // equivalent needs both files to exist. An error from exists or equivalent falls through to
    // the path comparison instead of deciding the answer.
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        const bool equivalent = fs::equivalent(a, b, ec);
        if (!ec) return equivalent;
    }
    // For example, "out/../a.txt" and "a.txt" compare equal even before either file exists.
    return resolved(a) == resolved(b);
}

namespace {

std::string sentence(const output_collision_check::file& output, const output_collision_check::file& input) {
    return fmt::format("The output \"{}\" ({}) is the same file as the {} \"{}\": writing it would destroy the "
                       "input; choose another output prefix or file name",
                       output.path, output.role, input.role, input.path);
}

}  // namespace

std::optional<std::string> output_collision_check::error_report_path(const pathscore_options& options) {
    // No error device in the options means the driver's default name in the working folder.
    if (!options.err_device_recorded_) return std::string("Pathscore.err");
    // A device whose type is not "text_file", or that has no type, writes no file and so cannot
    // clash.
    if (options.err_device_.get_file_type().value_or("") != "text_file") return std::nullopt;
    const std::string path = options.err_device_.get_file_path().value_or("");
    // An empty path, or one ending in a separator, is a folder: "logs/" becomes
    // "logs/Pathscore.err".
    if (path.empty() || path.back() == '/' || path.back() == '\\') return path + "Pathscore.err";
    return path;
}

std::vector<output_collision_check::file> output_collision_check::outputs(const pathscore_options& options) {
    const output_names names(options);
    std::vector<file> out = {
        {names.trajectory_report(), "trajectory report"},
        {names.comparison_report(), "comparison report"},
        {names.residuals_report(), "residuals report"},
        {names.redundancies_report(), "redundancies report"},
        {names.summary_json(), "summary"},
        {names.summary_text(), "summary"},
        {names.speed(), "speed records"},
        {names.differences(), "difference records"},
        {names.normalized_H(), "H-normalized difference records"},
        {names.normalized_G(), "G-normalized difference records"},
        {names.integrity(), "integrity records"},
        {names.relative_errors(), "relative error records"},
        {names.trajectory_data(), "trajectory plot data"},
        {names.reference_data(), "reference plot data"},
        {names.main_script(), "plot script"},
        {names.residuals_script(), "residuals plot script"},
        {names.redundancies_script(), "redundancies plot script"},
    };
    // The page, its script, its gnuplot log, its data and its images exist only when the HTML
    // report is on.
    if (options.html_report_ON_) {
        for (const auto& [path, role] :
             {std::pair<std::string, const char*>{names.html_page(), "HTML report"},
              {names.figures_script(), "figures script"},
              {names.gnuplot_log(), "gnuplot log"},
              {names.figure_errors_data(), "figure data"},
              {names.figure_map_data(), "figure data"},
              {names.figure_cdf_data(), "figure data"},
              {names.figure_stanford_horizontal_data(), "figure data"},
              {names.figure_stanford_vertical_data(), "figure data"},
              {names.figure_signed_data(), "figure data"},
              {names.figure_cdf_quality_data(), "figure data"},
              {names.figure_trajectory_data(), "figure data"},
              {names.figure_relative_data(), "figure data"},
              {names.figure_segments_data(), "figure data"}})
            out.push_back({path, role});
        // figure_anchors ends with a null pointer, and each anchor gives one image name.
        for (const char* const* anchor = report_figures::figure_anchors; *anchor != nullptr; ++anchor)
            out.push_back({names.figure_image(*anchor), "figure image"});
    }
    // The role embeds the redundancies file's own name, which clashes later reads back to find the
    // result's source.
    if (options.redundancies_stat_ON_ || options.redundancies_plotting_ON_)
        for (const std::string& input : options.get_redundancies_files())
            out.push_back({names.redundancies_result(input), "result of the redundancies file \"" + input + "\""});
    // A log goes into the list only when its device is a file that has a path.
    if (options.log_device_.is_file())
        if (const std::optional<std::string> log = options.log_device_.get_file_path()) out.push_back({*log, "log file"});
    if (const std::optional<std::string> report = error_report_path(options)) out.push_back({*report, "error report"});
    return out;
}

std::vector<output_collision_check::file> output_collision_check::inputs(const pathscore_options& options,
                                                                         const std::string& options_file) {
    // The trajectory and its metadata file are always listed; when one is unset, its empty name
    // never matches anything.
    std::vector<file> in = {{options_file, "options file"},
                            {options.get_trajectory_input_file(), "input trajectory"},
                            {options.get_trajectory_metadata_file(), "metadata file of the input trajectory"}};
    if (!options.trajectory_times_file_.empty())
        in.push_back({options.trajectory_times_file_, "times file of the input trajectory"});
    // The reference files count as read only while external assessment is on. Otherwise
    // named_files_ still lists them below.
    if (options.external_assessment_ON_) {
        in.push_back({options.get_ref_sol_file(), "reference trajectory"});
        in.push_back({options.get_ref_sol_metadata_file(), "metadata file of the reference"});
        if (!options.segments_file_.empty()) in.push_back({options.segments_file_, "segments file"});
        if (!options.ref_sol_times_file_.empty())
            in.push_back({options.ref_sol_times_file_, "times file of the reference"});
    }
    for (const std::string& residuals : options.get_residuals_files()) in.push_back({residuals, "residuals file"});
    for (const std::string& redundancies : options.get_redundancies_files())
        in.push_back({redundancies, "redundancies file"});
    // The files the options name that this run does not read are no outputs either: a reference ignored
    // because its assessment is off is still the user's file.
    for (const auto& [path, role] : options.named_files_)
        in.push_back({path, role + " (named in the options, not read by this run)"});
    return in;
}

std::optional<std::string> output_collision_check::input_clash(const file& output, const pathscore_options& options,
                                                                const std::string& options_file) {
    // Only the first matching input is reported, so each output gives at most one sentence here.
    for (const file& input : inputs(options, options_file))
        if (same_file(output.path, input.path)) return sentence(output, input);
    return std::nullopt;
}

std::vector<std::string> output_collision_check::clashes(const pathscore_options& options,
                                                         const std::string& options_file) {
    std::vector<std::string> found;
    const std::vector<file> out = outputs(options);
    for (const file& output : out)
        if (const std::optional<std::string> clash = input_clash(output, options, options_file)) found.push_back(*clash);
    // A run's outputs never take a fleet's names, whose summary and page they would replace.
    for (const file& output : out)
        if (output_names::is_fleet_file_name(fs::path(output.path).filename().string()))
            found.push_back(fmt::format("The output \"{}\" ({}) has the name of a fleet's file, which pathscore "
                                        "batch and pathscore merge write: choose another output prefix or file name",
                                        output.path, output.role));

    const std::vector<std::string> redundancies = options.get_redundancies_files();
    // Each unordered pair is compared once: n outputs give n(n−1)/2 comparisons.
    for (std::size_t i = 0; i < out.size(); ++i) {
        for (std::size_t j = i + 1; j < out.size(); ++j) {
            if (!same_file(out[i].path, out[j].path)) continue;
            // The result of one redundancies file listed twice is written twice alike.
            const auto source = [&](const file& f) -> std::string {
                for (const std::string& input : redundancies)
                    if (f.role == "result of the redundancies file \"" + input + "\"") return input;
                return std::string();
            };
            // The clash is skipped only when both outputs are results of one redundancies file.
            // Two different redundancies files with one stem are still reported.
            if (!source(out[i]).empty() && !source(out[j]).empty() && same_file(source(out[i]), source(out[j])))
                continue;
            // The path of out[j] is shown; the two are one file anyway.
            found.push_back(fmt::format("The outputs {} and {} are both \"{}\": one would overwrite the other; rename "
                                        "one of them",
                                        out[i].role, out[j].role, out[j].path));
        }
    }
    return found;
}
