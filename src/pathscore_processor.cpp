/*
 * Drives one assessment run. After `link` supplies the log, options and input manager, `run` moves
 * the input stream to the start of the time window and, when comparing, moves a pair of reference
 * epochs to bracket the current input epoch. It then walks the input in pairs of consecutive
 * epochs (E, N), feeding each pair to the statistics and, where the reference brackets E, to the
 * comparer. Coverage counters record how many epochs were read, fell in the window, were analysed
 * or compared, and why the others were not. Residual and redundancy files are analysed after the
 * walk, each followed by its report.
 */
#include "pathscore_processor.h"

#include <fmt/format.h>

#include "e_any.h"
#include "log_report.h"
#include "pathscore_input_manager.h"
#include "pathscore_options.h"
#include "pathscore_plot_script_writer.h"
#include "pathscore_report_writer.h"
#include "redundancies_reader.h"
#include "residuals_reader.h"

namespace {

// Source name of every log item and the origin passed with the reader errors of the analyses
// below.
constexpr const char* processor_name = "pathscore_processor";

}  // namespace

void pathscore_processor::link(log_report* log, err_report* errors, pathscore_options* options,
                               pathscore_input_manager* input) {
    log_ = log;
    errors_ = errors;
    options_ = options;
    input_ = input;
    // `run` checks this flag and throws while it is false; the pointers themselves are stored
    // without any check.
    initialised_ = true;
}

void pathscore_processor::log(const std::string& level, const std::string& message, int depth) {
    // Without a linked log the message is dropped; the processing goes on either way.
    if (log_) log_->add_log_item(1, log_item(processor_name, level, message, depth));
}

void pathscore_processor::align_input() {
    // An input without a single epoch cannot reach the window either.
    bool read = input_->read_trajectory_epoch(&E_);
    // Every epoch read here, including those skipped before the window, counts in
    // `coverage_.read`.
    if (!read) throw e_any("Unable to reach initial trajectory epoch before the end of the input file");
    ++coverage_.read;
    // After this loop E is the first input epoch whose time is at or after `epoch_first`; the end
    // of the input before that point stops the run.
    while (options_->epoch_first_ > E_.time) {
        if (!read || !(read = input_->read_trajectory_epoch(&E_)))
            throw e_any("Unable to reach initial trajectory epoch before the end of the input file");
        ++coverage_.read;
    }
}

void pathscore_processor::align_reference() {
    bool read_R1 = input_->read_reference_epoch(&R1_);
    // R1 moves to the first reference epoch at or after `epoch_first`. A missing reference reader
    // or the end of the reference file stops the run.
    while (options_->epoch_first_ > R1_.time) {
        if (!read_R1 || !input_->get_reference_reader() || !(read_R1 = input_->read_reference_epoch(&R1_)))
            throw e_any("Unable to reach initial reference trajectory epoch before the end of the input file");
    }
    const bool read_R2 = input_->read_reference_epoch(&R2_);
    bool reads_ok = read_R1 && read_R2;
    // When the aligned input epoch is no later than R1, the pair stays as read, and `run` counts
    // input epochs earlier than R1 as `before_reference`.
    if (E_.time <= R1_.time) return;
    // Slides the pair forward until E lies within [R1, R2], or throws at the end of the reference.
    // Example: reference at 0, 1, 2, 3 s and E at 2.5 s. First R1=0 and R2=1. Then R1=1 and R2=2.
    // Then R1=2 and R2=3, and 2.5 <= 3 returns.
    do {
        if (E_.time <= R2_.time) return;
        R1_ = R2_;
        if (!reads_ok || !(reads_ok = input_->read_reference_epoch(&R2_)))
            throw e_any(
                "Error while trying to align reference and input trajectory. Check reference trajectory file.");
    } while (E_.time > R1_.time);
}

void pathscore_processor::run(pathscore_report_writer& report_writer,
                              pathscore_record_file_writer* record_file_writer,
                              pathscore_plot_script_writer* plot_script_writer) {
    if (!initialised_) throw e_any("Trying to start processing without initializing the processor");

    // Reset so that every call starts its counters at zero.
    coverage_ = comparison_coverage();
    log("DEBUG", "Aligning trajectory initial epochs ...", 2);
    align_input();
    // The epoch left by `align_input` is the first one in the window.
    coverage_.in_window = 1;
    const bool comparing = options_->external_assessment_ON_;
    if (comparing) align_reference();

    log("DEBUG", "Begining trajectory processing...", 2);
    statistics_.initialize(options_);
    statistics_.set_record_file_writer(record_file_writer);
    comparer_.initialize(options_, record_file_writer);
    // The loop shifts N into E before reading, so seeding N with E makes the first iteration
    // analyse the aligned epoch.
    N_ = E_;
    statistics_.set_first_epoch_time(E_.time);
    double last_progress_time = E_.time;

    const bool plot_trajectory = plot_script_writer && (options_->position_stat_ON_ || options_->velocity_stat_ON_ ||
                                                        options_->attitude_stat_ON_);
    const bool plot_reference = plot_script_writer &&
                                (options_->ext_position_plotting_ON_ || options_->ext_velocity_plotting_ON_ ||
                                 options_->ext_attitude_plotting_ON_);
    reference_exhausted_ = false;
    first_comparison_ = true;

    // If `epoch_last` is not after the aligned epoch, no epoch is analysed. Otherwise the loop
    // stops after analysing the first epoch at or after `epoch_last`. Example: input at 0 to 4 s,
    // window [1, 3]. Epochs 1, 2 and 3 are analysed and `in_window` ends at 3. If the input ended
    // at 3 s, the read after 3 would fail and only 1 and 2 would be analysed.
    if (options_->epoch_last_ > E_.time) {
        do {
            E_ = N_;
            // With no successor the walk ends, and the current epoch is not passed to the
            // statistics.
            if (!input_->read_trajectory_epoch(&N_)) break;
            ++coverage_.read;
            // N lies inside the window unless E already reached its end (E is then analysed last).
            if (E_.time < options_->epoch_last_) ++coverage_.in_window;
            // Progress is measured in data time. With the 60 s interval, epochs at 0, 59 and 61 s
            // log only at 61 s, and the next message comes at 121 s or later.
            if (N_.time >= last_progress_time + progress_interval) {
                log("DEBUG", fmt::format("Processing epoch at time = {:f} s ...", N_.time), 3);
                last_progress_time = N_.time;
            }
            // The statistics take the current epoch together with its successor.
            statistics_.add_epoch(E_, N_);
            ++coverage_.analysed;
            if (plot_trajectory) plot_script_writer->write_trajectory_epoch(E_);

            // Once the reference ends, the flag stays set and every later input epoch counts as
            // `after_reference`.
            if (comparing && reference_exhausted_) {
                ++coverage_.after_reference;
            } else if (comparing) {
                // The pair advances only while E is past R2, so several input epochs can share one
                // bracket.
                if (E_.time > R1_.time) {
                    while (E_.time > R2_.time) {
                        R1_ = R2_;
                        if (!input_->get_reference_reader() || !input_->read_reference_epoch(&R2_)) {
                            reference_exhausted_ = true;
                            break;
                        }
                    }
                }
                if (reference_exhausted_ || E_.time > R2_.time) {
                    ++coverage_.after_reference;
                } else if (E_.time < R1_.time) {
                    ++coverage_.before_reference;
                } else {
                    comparer_.compare(E_, R1_, R2_, result_);
                    // The post-increment tests the old count, so the first comparison alone
                    // records the start time.
                    if (coverage_.compared++ == 0) coverage_.first_compared_s = E_.time;
                    coverage_.last_compared_s = E_.time;
                    if (plot_reference) {
                        // The first comparison writes no reference epoch; each later comparison
                        // writes its R1.
                        if (first_comparison_) first_comparison_ = false;
                        else plot_script_writer->write_reference_epoch(R1_);
                    }
                }
            }
        } while (options_->epoch_last_ > E_.time);
    }
    // This is the last epoch analysed, or the aligned epoch when the loop never ran.
    statistics_.set_last_epoch_time(E_.time);

    if (options_->residuals_stat_ON_ || options_->residuals_plotting_ON_) analyse_residuals(report_writer);
    if (options_->redundancies_stat_ON_ || options_->redundancies_plotting_ON_) analyse_redundancies(report_writer);
}

void pathscore_processor::analyse_residuals(pathscore_report_writer& report_writer) {
    log("INFO", "Processing residuals ...", 2);
    const std::vector<std::string> files = options_->get_residuals_files();
    const std::vector<int> dims = options_->get_residuals_dims();
    residuals_reader* reader = input_->get_residuals_reader();
    if (!reader) throw e_any("The residuals reader has not been created.", processor_name, "run");
    // `dims` is indexed alongside `files` and must have at least as many entries. A report is
    // written after each file, so each report shows the statistics as they stand after that file.
    for (std::size_t i = 0; i < files.size(); ++i) {
        reader->analyse(files[i], dims[i], statistics_);
        report_writer.write_residuals_report(statistics_);
    }
}

void pathscore_processor::analyse_redundancies(pathscore_report_writer& report_writer) {
    log("INFO", "Processing redundancies ...", 2);
    const std::vector<std::string> files = options_->get_redundancies_files();
    const std::vector<int> dims = options_->get_redundancies_dims();
    redundancies_reader* reader = input_->get_redundancies_reader();
    if (!reader) throw e_any("The redundancies reader has not been created.", processor_name, "run");
    // As for the residuals, `dims` must cover every file, and each redundancy report follows its
    // own file.
    for (std::size_t i = 0; i < files.size(); ++i) {
        reader->analyse(files[i], dims[i], statistics_);
        report_writer.write_redundancies_report(statistics_);
    }
}
