#include "pathscore_driver.h"

#include <fmt/format.h>

#include <filesystem>
#include <iostream>
#include <new>
#include <system_error>

#include "file_path.h"
#include "options/options_schema_checker.h"

#include "output/drift_figures.h"
#include "output/html_report_writer.h"
#include "output/output_collision_check.h"
#include "plan/output_names.h"
#include "output/pathscore_summary_writer.h"

namespace {

constexpr const char* driver_name = "pathscore_driver";

}  // namespace

pathscore_driver::pathscore_driver()
    : log_report_(std::make_unique<log_report>()), err_report_(std::make_unique<err_report>("Pathscore.err")) {}

pathscore_driver::~pathscore_driver() = default;

void pathscore_driver::log_info(const std::string& message, int depth, int parent_id) {
    if (depth == 1) stage_ = message;
    log_report_->add_log_item(parent_id, log_item(driver_name, "INFO", message, depth));
}

std::string pathscore_driver::files_in_use() const {
    // The files the stage may have been reading when the memory ran out.
    std::string files = "\"" + options_file_path_ + "\"";
    for (const std::string& input : {options_.get_trajectory_input_file(), options_.get_trajectory_metadata_file(),
                                     options_.get_ref_sol_file(), options_.get_ref_sol_metadata_file()})
        if (!input.empty()) files += ", \"" + input + "\"";
    return files;
}

bool pathscore_driver::run(const std::string& options_file_path) {
    // Every failure of the run, of whatever kind, is caught here and only here, and ends on the failure
    // path; nothing escapes to the caller.
    try {
        run_stages(options_file_path);
        return true;
    } catch (e_any& failure) {
        fail(failure);
    } catch (const std::bad_alloc&) {
        e_mempager_not_enough_memory failure("Not enough memory to go on (std::bad_alloc) at \"" + stage_ +
                                             "\", with the files " + files_in_use());
        fail(failure);
    } catch (const std::system_error& e) {
        e_any failure("The system refused a resource: " + std::string(e.what()) + " (std::system_error, code " +
                      std::to_string(e.code().value()) + ")");
        fail(failure);
    } catch (const std::exception& e) {
        e_any failure("Unexpected failure: " + std::string(e.what()));
        fail(failure);
    } catch (...) {
        e_any failure("Unexpected failure of an unknown kind");
        fail(failure);
    }
    return false;
}

void pathscore_driver::run_stages(const std::string& options_file_path) {
    log_info("Go.", 0, 0);
    log_started_ = true;

    log_info("Reading options file ...", 1, 1);
    read_options(options_file_path);
    check_outputs();
    log_report_->construct_log_report(&options_.lineage_, options_.get_log_level(), &options_.log_device_);
    log_ready_ = true;

    log_info("Initializing the input manager...", 1, 1);
    initialize_input();

    log_info("Initializing the output writers...", 1, 1);
    initialize_writers();

    if (plan_->aligning()) estimate_alignment();

    log_info("Initializing trajectory processor...", 1, 1);
    initialize_processor();

    log_info("Starting the trajectory processor ...", 1, 1);
    run_processor();
    if (plan_->aligning()) check_same_inputs();

    log_info("Writing the statistics report ...", 1, 1);
    write_reports();

    finish();
    if (summary_)
        std::cout << summary_->console_lines(plan_->names().summary_json(), plan_->names().summary_text());
    std::cout << warnings_ << std::flush;
}

void pathscore_driver::add_fatal_item(e_any& failure) noexcept {
    try {
        err_report_->add_failure(failure, "FATAL");
    } catch (...) {
        std::cerr << "[FATAL] " << failure._description() << std::endl;
    }
}

std::string pathscore_driver::error_count() const {
    // The line it follows says "Too many errors" even when one failure stopped the run: the count tells.
    int errors = 0;
    for (int i = 0; i < err_report_->get_item_count(); ++i) {
        const std::string status = err_report_->get_item(i).get_status().value_or("");
        if (status == "ERROR" || status == "FATAL") ++errors;
    }
    return fmt::format(" ({} ERROR or FATAL item{})", errors, errors == 1 ? "" : "s");
}

void pathscore_driver::fail(e_any& failure) noexcept {
    try {
        failure.set_description("Caught exception while running the driver:\t" + failure._description());
    } catch (...) {
    }
    add_fatal_item(failure);
    // No summary or page of this run, or of an earlier one, may stand beside a failed run.
    remove_earlier_results();
    // The log file goes first, so that a failure to write it still reaches the error report.
    if (log_ready_) {
        try {
            log_report_->add_log_item(
                1, log_item(driver_name, "FATAL",
                            "[FATAL] Too many errors to continue, see error report output" + error_count(), 1));
        } catch (e_any& lost) {
            // A log server that failed once is given up by the log report: the item is stored all the same.
            lost.set_description("Caught exception while logging the failure:\t" + lost._description());
            add_fatal_item(lost);
        } catch (...) {
        }
        log_started_ = true;
        try {
            write_log_file();
        } catch (e_any& lost) {
            lost.set_description("Caught exception while writing the log file:\t" + lost._description());
            add_fatal_item(lost);
        } catch (const std::exception& e) {
            e_any lost("Caught exception while writing the log file:\t" + std::string(e.what()));
            add_fatal_item(lost);
        } catch (...) {
        }
    } else {
        std::cerr << "[FATAL] Too many errors before being able to setup the log report, see error report output"
                  << error_count() << std::endl;
    }
    // A report that could not be written is tried once more, carrying the reason of the first attempt.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            write_error_report();
            break;
        } catch (e_any& lost) {
            if (attempt == 2) {
                std::cerr << "[FATAL] The error report could not be written: " << lost._description() << std::endl;
                break;
            }
            add_fatal_item(lost);
        } catch (...) {
            if (attempt == 2) {
                std::cerr << "[FATAL] The error report could not be written" << std::endl;
                break;
            }
        }
    }
    try {
        print_failure_summary(std::cerr);
    } catch (...) {
        // The listing only repeats the error report; losing it loses nothing.
    }
}

void pathscore_driver::print_failure_summary(std::ostream& os) const {
    // What stopped the run, so that a user need not open the error report to know what to fix.
    constexpr int shown_at_most = 10;
    std::vector<const err_item*> errors;
    for (int i = 0; i < err_report_->get_item_count(); ++i) {
        const err_item& item = err_report_->get_item(i);
        const std::string status = item.get_status().value_or("");
        if (status == "ERROR" || status == "FATAL") errors.push_back(&item);
    }
    const std::vector<options_fault>& faults = options_reader_.faults();
    // A run stopped by its options file (not by outputs that its options make clash).
    const bool stopped_by_options = !log_ready_ && !outputs_refused_;
    if (stopped_by_options) {
        // A run stopped by its options file: the file's problems, without the item that only says so.
        if (errors.size() > 1) errors.pop_back();
        os << "the options file has " << errors.size() << " errors:\n";
    }
    std::vector<bool> hinted(faults.size(), false);
    int shown = 0;
    for (const err_item* item : errors) {
        if (++shown > shown_at_most) break;
        const std::string description = item->get_description().value_or("");
        os << "  " << item->get_status().value_or("") << ": " << err_item::console_text(description) << "\n";
        // The unknown element that stands where a missing one was expected: the schema's "did you mean".
        for (std::size_t f = 0; f < faults.size(); ++f) {
            if (faults[f].description != description || faults[f].did_you_mean.empty()) continue;
            os << "    WARN: " << faults[f].did_you_mean << "\n";
            for (std::size_t u = 0; u < faults.size(); ++u)
                if (faults[u].what == options_fault::kind::unknown_element && faults[u].description == faults[f].did_you_mean)
                    hinted[u] = true;
        }
    }
    if (errors.size() > shown_at_most)
        os << "  ... and " << (errors.size() - shown_at_most) << " more ERROR or FATAL items in the error report\n";
    if (stopped_by_options)
        for (std::size_t u = 0; u < faults.size(); ++u)
            if (faults[u].what == options_fault::kind::unknown_element && !hinted[u])
                os << "  WARN: " << faults[u].description << "\n";
    for (const std::string& path : err_report_->get_written_files()) os << "Error report: " << path << "\n";
    os.flush();
}

std::string pathscore_driver::warning_lines() const {
    constexpr std::size_t shown_at_most = 3;
    std::vector<const err_item*> warnings;
    for (int i = 0; i < err_report_->get_item_count(); ++i)
        if (err_report_->get_item(i).get_status().value_or("") == "WARN") warnings.push_back(&err_report_->get_item(i));
    std::string out = fmt::format("{} warning{}\n", warnings.size(), warnings.size() == 1 ? "" : "s");
    for (std::size_t k = 0; k < warnings.size() && k < shown_at_most; ++k)
        out += "  WARN: " + err_item::console_text(warnings[k]->get_description().value_or("")) + "\n";
    if (warnings.size() > shown_at_most)
        out += fmt::format("  ... and {} more in the error report\n", warnings.size() - shown_at_most);
    for (const std::string& path : err_report_->get_written_files()) out += "Error report: " + path + "\n";
    return out;
}

void pathscore_driver::check_outputs() {
    // Before anything is written (the log file is not set up yet): no output may be an input or another
    // output.
    const std::vector<std::string> clashes = output_collision_check::clashes(options_, options_file_path_);
    if (!clashes.empty()) {
        std::string text;
        for (const std::string& clash : clashes) text += (text.empty() ? "" : "; ") + clash;
        outputs_refused_ = true;
        throw e_IO(text, driver_name, "check_outputs");
    }
    outputs_checked_ = true;
    remove_earlier_results();
}

void pathscore_driver::remove_earlier_results() noexcept {
    // A summary or a page of an earlier run with this prefix would claim a result this run does not have.
    if (!outputs_checked_) return;
    const output_names names(options_);
    for (const std::string& path : {names.summary_json(), names.summary_text(), names.html_page()}) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
}

void pathscore_driver::read_options(const std::string& options_file_path) {
    options_file_path_ = options_file_path;
    options_reader_.set_file_name(options_file_path);
    if (const std::optional<std::string> schema = options_schema_checker::installed_schema())
        options_reader_.set_schema_file(*schema);
    options_reader_.read(&options_, log_report_.get(), err_report_.get());
    // Elements the program does not know, or a reference it will not use, are ignored: say so where the user looks.
    for (const options_fault& fault : options_reader_.faults())
        if (fault.what == options_fault::kind::unknown_element || fault.status == "WARN")
            std::cerr << "WARN: " << fault.description << "\n";
    options_reader_.check_options(&options_, err_report_.get());
}

void pathscore_driver::initialize_input() {
    input_manager_.open(options_, log_report_.get(), err_report_.get());
    plan_ = std::make_unique<run_plan>(options_, input_manager_.trajectory_contents(),
                                       input_manager_.reference_contents(), err_report_.get());
    input_manager_.configure(*plan_);
}

void pathscore_driver::estimate_alignment() {
    log_info("Estimating the alignment of the input onto the reference (first pass over both files) ...", 1, 1);
    {
        // The first pass reads both files as the run will, into the alignment's sums only: its items
        // would repeat those of the run, so it reports none.
        pathscore_input_manager first_pass;
        first_pass.open(options_, nullptr, nullptr);
        first_pass.configure(*plan_);
        pathscore_processor walk;
        walk.link(nullptr, nullptr, *plan_, &first_pass);
        alignment_estimator pairs(*plan_);
        first_pass_coverage_ = walk.walk_only(pairs);
        first_pass_files_ = first_pass.files();
        first_pass.close();
        alignment_ = pairs.estimate();
    }
    const similarity_transform& t = alignment_->transform;
    log_info(fmt::format("Alignment {} from {} compared epochs: rotation {:.6f} deg, translation ({:.4f}, {:.4f}, "
                         "{:.4f}) m, scale {:.8f}; RMS of the 3D position error {:.4f} m before, {:.4f} m after",
                         name_of(alignment_->method), alignment_->epochs, t.rotation_angle_deg(), t.translation(0),
                         t.translation(1), t.translation(2), t.scale, alignment_->rms_before_m,
                         alignment_->rms_after_m),
             2, 1);
    input_manager_.align_trajectory(t);
}

void pathscore_driver::check_same_inputs() const {
    // A file rewritten or replaced between the passes would have the run assess data under the transform of
    // other data. Its identity tells both (one descriptor read twice would still see a file rewritten in
    // place); the counts are a second look at what was read.
    input_manager_.check_unchanged_since(first_pass_files_);
    const comparison_coverage& second = results_.coverage;
    if (second.read != first_pass_coverage_.read || second.compared != first_pass_coverage_.compared)
        throw e_any(fmt::format("The two passes of the alignment read different data: the first read {} input "
                                "epochs and compared {}, the second {} and {}; run again on files that stay as "
                                "they are",
                                first_pass_coverage_.read, first_pass_coverage_.compared, second.read,
                                second.compared));
}

void pathscore_driver::initialize_writers() {
    report_writer_.initialize(*plan_);
    record_file_writer_ = std::make_unique<pathscore_record_file_writer>();
    record_file_writer_->initialize(*plan_);
    plot_script_writer_ = std::make_unique<pathscore_plot_script_writer>();
    plot_script_writer_->initialize(*plan_);
    if (plan_->options().html_report_ON_) figure_data_ = std::make_unique<figure_data_writer>(*plan_);
}

void pathscore_driver::initialize_processor() {
    processor_.link(log_report_.get(), err_report_.get(), *plan_, &input_manager_);
    if (plan_->drift().any())
        drift_ = std::make_unique<drift_analysis>(
            *plan_, plan_->drift().segments ? read_segments_file(plan_->options().segments_file_)
                                            : std::vector<labelled_segment>());
    if (plan_->drift().relative) {
        relative_records_ = std::make_unique<relative_record_writer>(plan_->names());
        drift_->set_pair_sink(relative_records_.get());
    }
}

void pathscore_driver::run_processor() {
    epoch_sinks outputs;
    outputs.add(record_file_writer_.get());
    outputs.add(plot_script_writer_.get());
    outputs.add(drift_.get());
    outputs.add(figure_data_.get());
    signed_errors_ = std::make_unique<signed_error_statistics>(*plan_);
    overview_ = std::make_unique<trajectory_overview>(*plan_);
    outputs.add(signed_errors_.get());
    outputs.add(overview_.get());
    if (plan_->comparing() && plan_->options().ext_position_stat_ON_) {
        systematic_ = std::make_unique<systematic_error_estimator>(*plan_);
        outputs.add(systematic_.get());
    }
    results_ = processor_.run(outputs);
    if (drift_) finish_drift();
    // Complete before the page's figure reads it.
    if (relative_records_) {
        relative_records_->close();
        relative_records_.reset();
    }
    if (systematic_) report_systematic_errors();
}

void pathscore_driver::report_systematic_errors() {
    systematic_found_ = systematic_->estimate();
    const std::optional<double>& limit = plan_->options().requirements_.max_time_offset;
    for (const std::string& warning : systematic_error_estimator::warnings(
             *systematic_found_, limit.value_or(accuracy_requirements::default_max_time_offset)))
        err_report_->warn("systematic_error_estimator.estimate", warning);
}

void pathscore_driver::finish_drift() {
    drift_->finish();
    if (const std::uint64_t thinned = drift_->thinned(); thinned > 0)
        err_report_->warn("drift_analysis.finish",
                          fmt::format("{} start epochs of the relative errors were left out, evenly spread, to keep "
                                      "at most {} open starts per length or duration (the reference covered less "
                                      "than the length for a long time)",
                                      thinned, drift_analysis::open_starts_cap));
}

void pathscore_driver::write_reports() {
    for (const std::vector<statistics_accumulator>& residuals : results_.residuals)
        report_writer_.write_residuals_report(residuals);
    for (const std::vector<redundancy_parameter>& redundancies : results_.redundancies)
        report_writer_.write_redundancies_report(redundancies);
    report_writer_.write_trajectory_report(results_.statistics);
    report_writer_.write_comparison_report(results_.comparer);
    if (plot_script_writer_) plot_script_writer_->write_scripts();
    write_summary();
    if (figure_data_) write_html_report();
}

void pathscore_driver::write_html_report() {
    log_info("Drawing the figures and writing the HTML report ...", 1, 1);
    figure_data_->close(results_.comparer.get_accuracy());
    if (drift_) write_drift_figure_data(*drift_, plan_->names());
    if (plan_->comparing() && overview_)
        figure_data_writer::write_quality_cdf(plan_->names().figure_cdf_quality_data(), overview_->by_quality());
    const html_report_writer::outcome page =
        html_report_writer::write(*plan_, options_file_path_, *summary_, *figure_data_, *err_report_);
    log_info(fmt::format("HTML report: {} ({} figures, gnuplot {:.1f} s)", page.page_path, page.images.size(),
                         page.gnuplot_seconds),
             2, 1);
}

void pathscore_driver::write_summary() {
    accuracy_summary::walk_figures walk;
    walk.trajectory = &results_.statistics;
    walk.overview = overview_.get();
    walk.signed_errors = signed_errors_.get();
    walk.systematic = systematic_found_ ? &*systematic_found_ : nullptr;
    summary_ = std::make_unique<accuracy_summary>(*plan_, results_.coverage, results_.comparer, PATHSCORE_VERSION, walk);
    if (alignment_) summary_->set_alignment(*alignment_);
    if (drift_) summary_->add_drift(*drift_);
    pathscore_summary_writer::write(*summary_, plan_->names());
    // Each requirement missed is a warning of the run, which then ends with the status WARN.
    for (const accuracy_summary::requirement& r : summary_->requirements()) {
        if (r.met) continue;
        const std::string value = r.value ? accuracy_summary::requirement_figure(*r.value, r.unit) : std::string("none");
        err_report_->warn("pathscore_driver.write_summary",
                          fmt::format("Requirement not met: {} limit {}, value {}", r.name,
                                      accuracy_summary::requirement_figure(r.limit, r.unit), value));
    }
}

void pathscore_driver::finish() {
    input_manager_.close();
    // A close that finds lost records (a full disk) throws: the run must not end as a success, nor say so.
    report_writer_.close();
    if (record_file_writer_) {
        record_file_writer_->close();
        record_file_writer_.reset();
    }
    if (plot_script_writer_) {
        plot_script_writer_->close();
        plot_script_writer_.reset();
    }
    log_info("Pathscore is finishing with current status: " + err_report_->get_status() + " ...", 1, 1);
    write_log_file();
    write_error_report();
    warnings_ = warning_lines();
    log_report_.reset();
    err_report_.reset();
}

void pathscore_driver::write_log_file() {
    if (!log_report_ || !log_report_->is_log_device_file()) return;
    const std::optional<std::string> directory = log_report_->get_log_file_directory();
    if (directory && log_started_) {
        time_g now;
        now.set_to_now();
        log_report_->set_end_time(now);
        log_report_->write_solution_report_file(*directory, err_report_.get());
    }
}

void pathscore_driver::write_error_report() {
    // Whatever stage the run failed at, the error report never overwrites an input.
    if (const std::optional<std::string> path = output_collision_check::error_report_path(options_)) {
        const std::optional<std::string> clash =
            output_collision_check::input_clash({*path, "error report"}, options_, options_file_path_);
        if (clash) {
            std::cerr << "[FATAL] The error report is not written: " << *clash << std::endl;
            return;
        }
    }
    try {
        err_report_->set_program_name("Pathscore");
        if (!options_.err_device_recorded_) {
            err_report_->write_err_report_file(std::string(".//"));
            return;
        }
        if (options_.err_device_.get_file_type().value_or("") != "text_file") {
            std::cout << "Still not able to write a error report in a file format different from FI." << std::endl;
            return;
        }
        const path_parts parts = split_path(options_.err_device_.get_file_path().value_or(""));
        if (!parts.name.empty()) err_report_->set_err_file_name(parts.name);
        // A file right under the root ("/name") is written where a bare name is.
        std::optional<std::string> directory = parts.directory;
        if (directory && directory->size() == 1) directory.reset();
        err_report_->write_err_report_file(directory);
    } catch (e_any& failure) {
        failure.set_description("Problems while writing the error report.\n " + failure._description());
        throw;
    } catch (...) {
        throw e_any("Unexpected error while writing the error report.");
    }
}
