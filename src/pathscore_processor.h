#pragma once

#include "comparison_coverage.h"
#include "pathscore_comparer.h"
#include "tPVA_epoch.h"
#include "trajectory_statistics.h"

class err_report;
class log_report;
class pathscore_input_manager;
class pathscore_options;
class pathscore_plot_script_writer;
class pathscore_record_file_writer;
class pathscore_report_writer;

/// Walks the input trajectory inside the time window, feeds every epoch to the trajectory statistics and
/// the plot data, keeps two reference epochs bracketing the current input epoch for the comparer, then
/// analyses the residuals and redundancies files. Each epoch is analysed once its successor has been read,
/// so the last epoch of the input is never analysed.
class pathscore_processor {
public:
    /// Links the run's log, error report, options and input manager (none owned) and marks the processor
    /// initialised.
    void link(log_report* log, err_report* errors, pathscore_options* options, pathscore_input_manager* input);
    bool is_initialised() const { return initialised_; }

    /// Runs the whole processing. Throws e_any when not initialised, when the time window or the reference
    /// cannot be reached, and on any failure of the readers, writers and analyses.
    void run(pathscore_report_writer& report_writer, pathscore_record_file_writer* record_file_writer,
             pathscore_plot_script_writer* plot_script_writer);

    /// A copy of the trajectory statistics.
    trajectory_statistics get_trajectory_statistics() const { return statistics_; }
    /// A copy of the comparer with its statistics.
    pathscore_comparer get_comparer_statistics() const { return comparer_; }
    /// How many input epochs were read, analysed and compared, and why the others were not.
    const comparison_coverage& get_coverage() const { return coverage_; }

    /// Spacing of the progress messages, in seconds of data time.
    static constexpr double progress_interval = 60.0;

private:
    void align_input();
    void align_reference();
    void analyse_residuals(pathscore_report_writer& report_writer);
    void analyse_redundancies(pathscore_report_writer& report_writer);
    void log(const std::string& level, const std::string& message, int depth);

    log_report* log_ = nullptr;
    err_report* errors_ = nullptr;
    pathscore_options* options_ = nullptr;
    pathscore_input_manager* input_ = nullptr;
    trajectory_statistics statistics_;
    pathscore_comparer comparer_;
    comparison_coverage coverage_;
    bool initialised_ = false;

    tPVA_epoch E_;   // current input epoch (output frame)
    tPVA_epoch N_;   // next input epoch
    tPVA_epoch R1_;  // reference epoch at or before E
    tPVA_epoch R2_;  // reference epoch at or after E
    tPVA_epoch result_;
    bool reference_exhausted_ = false;
    bool first_comparison_ = true;
};
