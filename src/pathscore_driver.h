#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "output/accuracy_summary.h"
#include "output/figure_data_writer.h"
#include "monitoring/err_report.h"
#include "monitoring/log_report.h"
#include "options/pathscore_options.h"
#include "input/pathscore_input_manager.h"
#include "options/pathscore_options_reader.h"
#include "output/pathscore_plot_script_writer.h"
#include "analysis/alignment_estimator.h"
#include "analysis/pathscore_processor.h"
#include "analysis/signed_error_statistics.h"
#include "analysis/trajectory_overview.h"
#include "analysis/systematic_error_estimator.h"
#include "output/pathscore_record_file_writer.h"
#include "output/pathscore_report_writer.h"
#include "output/relative_record_writer.h"
#include "plan/run_plan.h"
#include "analysis/drift_analysis.h"

/// Owns every long-lived component of a run, calls them stage by stage, and turns the first failure
/// into a "FATAL" item of the error report. The error report is written at the end of every run.
class pathscore_driver {
public:
    pathscore_driver();
    virtual ~pathscore_driver();
    pathscore_driver(const pathscore_driver&) = delete;
    pathscore_driver& operator=(const pathscore_driver&) = delete;

    /// Runs the whole job on the options file. Returns true when the run finished, false when it ended
    /// on the failure path. Every failure, of any kind (e_any, std::bad_alloc, std::system_error when a
    /// thread cannot start, ...), is caught here: it becomes a "FATAL" item, the log file (when the log is
    /// set up) and the error report are still written, and false is returned. Nothing escapes.
    bool run(const std::string& options_file_path);
    /// After a finished run: true when the run met every requirement of its options (also when it set
    /// none). A run that did not finish has no summary and counts as met here; run's result tells it.
    bool requirements_met() const { return !summary_ || summary_->requirements_met(); }

    /// Closes inputs and outputs, logs the status line, writes the log file and the error report, and
    /// releases both reports. The status line comes after the outputs are closed, so that a run whose
    /// outputs could not be completed never logs "SUCCESS". Throws what any of these throws.
    void finish();
    /// Writes the XML log file when the log goes to a file.
    void write_log_file();
    /// Writes the error report to the error monitor's file, or to ".//Pathscore.err" when none is set.
    void write_error_report();


protected:
    // The stages of the run after "Go.", each preceded by its log item. Tests override one to inject a failure.
    virtual void read_options(const std::string& options_file_path);
    virtual void initialize_input();
    /// The first pass of an aligned run: reads both files, estimates the alignment and hands it to the input
    /// manager, which applies it to every input epoch of the run.
    void estimate_alignment();
    virtual void initialize_writers();
    virtual void initialize_processor();
    virtual void run_processor();
    /// Estimates the systematic errors of the walk just made and adds the "WARN" items they call for.
    void report_systematic_errors();
    virtual void write_reports();

    pathscore_options options_;
    pathscore_options_reader options_reader_;
    /// The decisions of the run, made once the input files are open (initialize_input).
    std::unique_ptr<run_plan> plan_;
    pathscore_input_manager input_manager_;
    pathscore_processor processor_;
    std::optional<alignment_outcome> alignment_;  // the transform the input was put onto the reference by
    // What the first pass of an aligned run read: its files and its counts, for check_same_inputs.
    std::vector<read_file> first_pass_files_;
    comparison_coverage first_pass_coverage_;
    pathscore_processor::results results_;  // what the processor found, for the reports
    std::unique_ptr<pathscore_record_file_writer> record_file_writer_;
    pathscore_report_writer report_writer_;
    std::unique_ptr<pathscore_plot_script_writer> plot_script_writer_;
    std::unique_ptr<log_report> log_report_;
    std::unique_ptr<err_report> err_report_;
    std::unique_ptr<accuracy_summary> summary_;
    /// Relative errors and segments, when the options ask for them.
    std::unique_ptr<drift_analysis> drift_;
    /// The record file of the relative errors' pairs (P_RELATIVE.txt), with the relative errors.
    std::unique_ptr<relative_record_writer> relative_records_;
    /// The data of the page's figures, when the options ask for the HTML report.
    std::unique_ptr<figure_data_writer> figure_data_;
    // What the summary takes from the walk beside the processor's results.
    std::unique_ptr<signed_error_statistics> signed_errors_;
    std::unique_ptr<trajectory_overview> overview_;
    // The systematic errors of the compared positions, estimated during the walk (null without them).
    std::unique_ptr<systematic_error_estimator> systematic_;
    std::optional<systematic_error_estimator::results> systematic_found_;
    std::string options_file_path_;

private:
    void run_stages(const std::string& options_file_path);
    /// After the walk of an aligned run: throws e_any when the files or the epoch counts of the walk are not
    /// those of the first pass (a file rewritten or replaced in between).
    void check_same_inputs() const;
    /// Right after the options are read: throws e_IO naming every output that is an input or another
    /// output (output_collision_check), else removes the results of an earlier run with this prefix.
    void check_outputs();
    /// Removes the summary and the page under the output prefix, once the outputs are checked.
    void remove_earlier_results() noexcept;
    void log_info(const std::string& message, int depth, int parent_id);
    void write_summary();
    /// Ends the relative errors at the end of the data; a "WARN" item tells how many starts were thinned out.
    void finish_drift();
    void write_html_report();
    /// The failure path: a "FATAL" item, the final log item and the log file when the log is set up, then
    /// the error report (tried a second time, with the reason, when the first attempt fails).
    /// " (N ERROR or FATAL items)": how many the error report holds, for the lines that say "Too many errors".
    std::string error_count() const;
    void fail(e_any& failure) noexcept;
    void add_fatal_item(e_any& failure) noexcept;
    /// Lists the ERROR and FATAL items of the error report (ten at most, then how many more) and the
    /// files the error report was written to.
    void print_failure_summary(std::ostream& os) const;
    /// The warnings of a finished run for the console: "N warnings", the first three "WARN" items' texts
    /// and the files the error report, which holds them all, was written to.
    std::string warning_lines() const;

    bool log_started_ = false;
    bool log_ready_ = false;
    bool outputs_checked_ = false;
    bool outputs_refused_ = false;  // the run stopped because outputs clash, not on its options file
    std::string stage_;  // the stage the run is in, as logged
    std::string warnings_;  // warning_lines of the finished run, taken before its error report goes
    /// The options file and the input files named so far, for a message on memory running out.
    std::string files_in_use() const;
};
