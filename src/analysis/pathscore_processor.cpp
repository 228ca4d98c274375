#include "analysis/pathscore_processor.h"

#include <fmt/format.h>

#include "e_any.h"
#include "monitoring/err_item.h"
#include "monitoring/err_report.h"
#include "monitoring/log_report.h"
#include "input/pathscore_input_manager.h"
#include "plan/run_plan.h"
#include "analysis/redundancies_reader.h"
#include "analysis/residuals_reader.h"

namespace {

constexpr const char* processor_name = "pathscore_processor";

}  // namespace

void pathscore_processor::link(log_report* log, err_report* errors, const run_plan& plan,
                               pathscore_input_manager* input) {
    log_ = log;
    errors_ = errors;
    plan_ = &plan;
    input_ = input;
    initialised_ = true;
}

void pathscore_processor::log(const std::string& level, const std::string& message, int depth) {
    if (log_) log_->add_log_item(1, log_item(processor_name, level, message, depth));
}

void pathscore_processor::add_item(const std::string& status, const std::string& message) {
    log(status == "WARN" ? "WARN" : "INFO", message, 2);
    if (errors_) errors_->add(status, std::string(processor_name) + ".run", message, err_item::failure_code);
}

void pathscore_processor::align_input() {
    // An input without a single epoch cannot reach the window either.
    bool read = input_->read_trajectory_epoch(&E_);
    if (!read)
        throw e_any("Unable to reach initial trajectory epoch before the end of the input file (" +
                    plan_->options().get_trajectory_input_file() + ": it holds no records)");
    ++coverage_.read;
    while (plan_->options().epoch_first_ > E_.time) {
        if (!read || !(read = input_->read_trajectory_epoch(&E_)))
            throw e_any("Unable to reach initial trajectory epoch before the end of the input file");
        ++coverage_.read;
    }
}

bool pathscore_processor::read_reference(tPVA_epoch& R) {
    // A failed read leaves R unusable: the callers drop it (R2 falls back on R1).
    if (reference_ended_ || !input_->read_reference_epoch(&R)) return false;
    if (reference_count_++ == 0) reference_first_s_ = R.time;
    reference_last_s_ = R.time;
    return true;
}

void pathscore_processor::align_reference() {
    // A reference that never reaches the input is not a failure here: the walk goes on, counts every
    // epoch as not compared, and the end of the run says why, with the time spans of both.
    bool read = read_reference(R1_);
    while (read && plan_->options().epoch_first_ > R1_.time) {
        reference_count_ = 0;  // only the epochs inside the window count for the span
        read = read_reference(R1_);
    }
    if (!read) {
        reference_ended_ = reference_exhausted_ = true;
        alignment_failure_ = "Unable to reach initial reference trajectory epoch before the end of the input file";
        return;
    }
    // The first step reads the epoch after R1; a single reference epoch brackets only its own time.
    R2_ = R1_;
    step_reference();
    if (!advance_reference())
        alignment_failure_ =
            "Error while trying to align reference and input trajectory. Check reference trajectory file.";
}

void pathscore_processor::step_reference() {
    R1_ = R2_;
    if (!read_reference(R2_)) {
        R2_ = R1_;
        reference_ended_ = true;
    }
}

bool pathscore_processor::advance_reference() {
    while (E_.time > R2_.time) {
        if (reference_ended_) {
            reference_exhausted_ = true;
            return false;
        }
        step_reference();
    }
    return true;
}

void pathscore_processor::compare_or_count(epoch_sink& outputs) {
    if (reference_exhausted_ || !advance_reference()) {
        ++coverage_.after_reference;
        outputs.not_compared(E_);
        return;
    }
    if (E_.time < R1_.time) {
        ++coverage_.before_reference;
        outputs.not_compared(E_);
        return;
    }
    // No interpolation across a hole of the reference: on a curve it would invent the error.
    if (plan_->reference_holes().is_hole(R1_.time, R2_.time, E_.time)) {
        ++coverage_.in_reference_gap;
        outputs.not_compared(E_);
        return;
    }
    outputs.compared(comparer_.compare(E_, R1_, R2_, result_));
    if (coverage_.compared++ == 0) coverage_.first_compared_s = E_.time;
    coverage_.last_compared_s = E_.time;
    if (first_comparison_)
        first_comparison_ = false;
    else
        outputs.reference_epoch(R1_);
}

pathscore_processor::results pathscore_processor::run(epoch_sink& outputs) {
    if (!initialised_) throw e_any("Trying to start processing without initializing the processor");

    coverage_ = comparison_coverage();
    intervals_ = interval_median();
    reference_count_ = 0;
    reference_exhausted_ = false;
    reference_ended_ = false;
    alignment_failure_ = nullptr;

    log("DEBUG", "Aligning trajectory initial epochs ...", 2);
    align_input();
    coverage_.in_window = 1;
    input_first_s_ = input_last_s_ = E_.time;
    const bool comparing = plan_->comparing();
    if (comparing) align_reference();

    log("DEBUG", "Begining trajectory processing...", 2);
    statistics_.initialize(*plan_);
    comparer_.initialize(*plan_);
    if (comparing) {
        const bool protection_levels = plan_->protection_levels().availability_test;
        outputs.begin_comparison(protection_levels ? comparer_.integrity_factor(1) : 0.0,
                                 protection_levels ? comparer_.integrity_factor(2) : 0.0);
    }
    walk(outputs, comparing);
    report_run(comparing);

    results found;
    if (plan_->residuals_analysed()) analyse_residuals(found);
    if (plan_->redundancies_analysed()) analyse_redundancies(found);
    found.statistics = statistics_;
    found.comparer = comparer_;
    found.coverage = coverage_;
    return found;
}

void pathscore_processor::walk(epoch_sink& outputs, bool comparing) {
    const double epoch_last = plan_->options().epoch_last_;
    first_comparison_ = true;
    N_ = E_;
    statistics_.set_first_epoch_time(E_.time);
    double last_progress_time = E_.time;

    while (epoch_last > E_.time) {
        E_ = N_;
        if (!input_->read_trajectory_epoch(&N_)) break;
        ++coverage_.read;
        // N lies inside the window unless E already reached its end (E is then analysed last).
        if (E_.time < epoch_last) {
            ++coverage_.in_window;
            input_last_s_ = N_.time;
        }
        if (N_.time >= last_progress_time + progress_interval) {
            log("DEBUG", fmt::format("Processing epoch at time = {:f} s ...", N_.time), 3);
            last_progress_time = N_.time;
        }
        const std::optional<double> speed = statistics_.add_epoch(E_, N_);
        ++coverage_.analysed;
        intervals_.add(N_.time - E_.time);
        outputs.trajectory_epoch(E_, speed);
        if (comparing) compare_or_count(outputs);
    }
    statistics_.set_last_epoch_time(E_.time);
}

std::string pathscore_processor::coverage_text() const {
    const comparison_coverage& c = coverage_;
    return fmt::format(
        "{} input epochs read, {} inside the time window, {} analysed, {} compared with the reference{}; not "
        "compared: {} before the reference starts, {} after it ends, {} inside reference holes longer than "
        "max_reference_gap ({:g} s{})",
        c.read, c.in_window, c.analysed, c.compared,
        c.compared > 0 ? fmt::format(" from {} s to {} s", c.first_compared_s, c.last_compared_s) : std::string(),
        c.before_reference, c.after_reference, c.in_reference_gap, plan_->reference_holes().max_gap,
        plan_->reference_holes().max_gap > 0.0 ? "" : ": no limit") +
           (c.quality_left_out > 0
                ? fmt::format("; {} input records left out before the analysis for their quality flag "
                              "(rtklib_accept_quality \"{}\")",
                              c.quality_left_out, plan_->options().trajectory_rtklib_accept_quality_text_)
                : std::string()) +
           (c.gps_week >= 0 ? fmt::format("; times are seconds of GPS week {}", c.gps_week) : std::string());
}

std::string pathscore_processor::spans_text() {
    // The reference was read only as far as the input needed: its end is found now.
    tPVA_epoch unused;
    while (read_reference(unused)) {
    }
    std::string reference = fmt::format("from {} s to {} s", reference_first_s_, reference_last_s_);
    if (reference_count_ == 0)
        reference = plan_->options().epoch_first_ > -1.0
                        ? fmt::format("without any epoch at or after epoch_first ({} s)", plan_->options().epoch_first_)
                        : std::string("without any epoch");
    return fmt::format("input from {} s to {} s, reference {}", input_first_s_, input_last_s_, reference);
}

void pathscore_processor::report_run(bool comparing) {
    if (comparing && coverage_.compared == 0) {
        // Statistics of nothing would read as a perfect match.
        std::string message = alignment_failure_ ? std::string(alignment_failure_) + " " : std::string();
        message += "No input epoch was compared with the reference (" + spans_text() + "): " + coverage_text();
        input_->report_repeated_times(errors_);
        throw e_any(message, processor_name, "run");
    }
    input_->report_repeated_times(errors_);
    coverage_.quality_left_out = input_->get_quality_left_out();
    coverage_.gps_week = input_->get_gps_week().value_or(-1);

    if (comparing) {
        coverage_.no_protection_level = static_cast<std::uint64_t>(comparer_.get_no_protection_level_epochs());
        const double share =
            coverage_.analysed > 0 ? double(coverage_.compared) / double(coverage_.analysed) : 0.0;
        if (share < coverage_warning_share)
            add_item("WARN", fmt::format("Only {:.1f} % of the analysed input epochs were compared with the "
                                         "reference (fewer than {:g} %): {}",
                                         100.0 * share, 100.0 * coverage_warning_share, coverage_text()));
        else
            add_item("SUCCESS", fmt::format("Comparison coverage, {:.1f} % of the analysed input epochs: {}",
                                            100.0 * share, coverage_text()));
        if (coverage_.no_protection_level > 0)
            add_item(
                "WARN",
                fmt::format("{} of {} compared epochs have no protection level (their position covariance is "
                            "not positive definite{}): each counts as a protection level of zero, never "
                            "normal operation unless its error is zero, and is left out of the G-normalized "
                            "differences",
                            coverage_.no_protection_level, coverage_.compared,
                            plan_->options().Cxx_analysis_ON_
                                ? ""
                                : "; Cxx_analysis_ON is NO, so no standard deviation reaches the NED output"));
    }

    if (plan_->gaps().nominal_freq > 0.0 && intervals_.count() > 0) {
        const double nominal = 1.0 / plan_->gaps().nominal_freq;
        const double median = intervals_.median();
        if (median > 2.0 * nominal || median < 0.5 * nominal)
            add_item("WARN", fmt::format("The median interval between input epochs, {:g} s, differs from "
                                         "1/nominal_freq = {:g} s (nominal_freq {:g} Hz) by more than a factor of "
                                         "2: the data gaps are counted against the nominal interval",
                                         median, nominal, plan_->gaps().nominal_freq));
    }
}

void pathscore_processor::analyse_residuals(results& found) {
    log("INFO", "Processing residuals ...", 2);
    const std::vector<std::string> files = plan_->options().get_residuals_files();
    const std::vector<int> dims = plan_->options().get_residuals_dims();
    residuals_reader reader;
    for (std::size_t i = 0; i < files.size(); ++i) {
        reader.analyse(files[i], dims[i], statistics_);
        found.residuals.push_back(statistics_.get_residuals());
    }
}

void pathscore_processor::analyse_redundancies(results& found) {
    log("INFO", "Processing redundancies ...", 2);
    const std::vector<std::string> files = plan_->options().get_redundancies_files();
    const std::vector<int> dims = plan_->options().get_redundancies_dims();
    redundancies_reader reader(*plan_);
    for (std::size_t i = 0; i < files.size(); ++i) {
        reader.analyse(files[i], dims[i], statistics_);
        found.redundancies.push_back(statistics_.get_redundancies());
    }
}
