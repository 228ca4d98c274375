#pragma once

#include <memory>
#include <string>

#include "accuracy_summary.h"
#include "err_report.h"
#include "log_report.h"
#include "pathscore_options.h"
#include "pathscore_input_manager.h"
#include "pathscore_options_reader.h"
#include "pathscore_plot_script_writer.h"
#include "pathscore_processor.h"
#include "pathscore_record_file_writer.h"
#include "pathscore_report_writer.h"

/// Owns every long-lived component of a run, calls them stage by stage, and turns the first failure
/// into a "FATAL" item of the error report. The error report is written at the end of every run.
class pathscore_driver {
public:
    pathscore_driver();
    virtual ~pathscore_driver();
    pathscore_driver(const pathscore_driver&) = delete;
    pathscore_driver& operator=(const pathscore_driver&) = delete;

    /// Runs the whole job on the options file. Returns true when the run finished, false when it ended
    /// on the failure path (the error report then holds a "FATAL" item). A failure while writing the
    /// error report on the failure path escapes as e_any.
    bool run(const std::string& options_file_path);
    /// After a finished run: true when the run met every requirement of its options (also when it set
    /// none). A run that did not finish has no summary and counts as met here; run's result tells it.
    bool requirements_met() const { return !summary_ || summary_->requirements_met(); }

    /// Closes inputs and outputs, writes the log file and the error report, releases both reports.
    void finish();
    /// Writes the XML log file when the log goes to a file.
    void write_log_file();
    /// Writes the error report to the error monitor's file, or to ".//Pathscore.err" when none is set.
    void write_error_report();

    /// How the input epochs went through the analysis and the comparison (all zero before the processor ran).
    const comparison_coverage& get_coverage() const { return processor_.get_coverage(); }

protected:
    // The stages of the run after "Go.", each preceded by its log item. Tests override one to inject a failure.
    virtual void read_options(const std::string& options_file_path);
    virtual void initialize_input();
    virtual void initialize_writers();
    virtual void initialize_processor();
    virtual void run_processor();
    virtual void write_reports();

    pathscore_options options_;
    pathscore_options_reader options_reader_;
    pathscore_input_manager input_manager_;
    pathscore_processor processor_;
    std::unique_ptr<pathscore_record_file_writer> record_file_writer_;
    pathscore_report_writer report_writer_;
    std::unique_ptr<pathscore_plot_script_writer> plot_script_writer_;
    std::unique_ptr<log_report> log_report_;
    std::unique_ptr<err_report> err_report_;
    std::unique_ptr<accuracy_summary> summary_;

private:
    void log_info(const std::string& message, int depth, int parent_id);
    void write_summary(const pathscore_comparer& comparer);
    void fail(e_any& failure);

    bool log_started_ = false;
    bool log_ready_ = false;
};
