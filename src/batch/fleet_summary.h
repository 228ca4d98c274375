#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

/// One run as the fleet sees it.
struct fleet_run {
    std::string name;
    /// The run's exit code; none when it did not finish or is not known.
    std::optional<int> exit_code;
    /// True for a run known by its summary file alone (`pathscore merge SUMMARY.json...`): its exit code is
    /// not known, and it finished when its summary can be read.
    bool summary_only = false;
    /// Status and description of the run's first error item, or why it did not run.
    std::string first_error;
    /// True when its summary was refused (not the shape of a run's summary, or beyond the fleet's limits):
    /// the run then counts as failed, with the reason in first_error.
    bool summary_refused = false;
    /// The run's summary file and its content, when it wrote one.
    std::string summary_file;
    std::optional<nlohmann::json> summary;
};

/// One summary of many runs: the epoch counts added, the error distributions' sketches merged (the
/// merged percentiles are those of one run over all the epochs, to the sketch's accuracy), mean and RMS
/// from the merged sums, the requirements checked again on the merged figures, and every failed run with
/// its exit code and first error item.
///
/// A run counts as finished when it exited with 0 or 3 (a run whose options compare nothing finishes
/// without a summary and adds nothing to merge); any other run has failed.
/// A requirement that runs state is checked on the fleet with the strictest limit any run gives it.
class fleet_summary {
public:
    /// Merges the runs. A run whose summary is not the shape a run writes (summary_shape), or would take
    /// the fleet beyond its limits (more than 64 lengths, 64 durations or 256 segment labels in all; counts
    /// past 2^63 − 1 or sums past 1e300 in all), counts as failed with the reason, and the others merge.
    explicit fleet_summary(std::vector<fleet_run> runs);

    /// The largest summary file read (bytes): a run's summary is a few hundred kilobytes even with every
    /// analysis on; a larger file is refused as one that is not a regular file is.
    static constexpr std::size_t max_file_bytes = std::size_t{64} << 20;

    /// Reads a run's summary file into run.summary (nested at most bounded_json::max_depth deep); a missing
    /// or unreadable file (not a regular file, larger than max_file_bytes, not JSON) leaves it empty and says
    /// so in run.first_error.
    static void read_summary(fleet_run& run);

    /// One sentence for each of the fleet's files in folder (output_names::fleet_file_names) that is one of
    /// the inputs (the summaries merged, the batch's record): writing it would destroy the input. Empty when
    /// there is none.
    static std::vector<std::string> output_clashes(const std::string& folder, const std::vector<std::string>& inputs);

    /// The fleet summary (FLEET_SUMMARY.json): format, version, the runs (total, finished, failed, without
    /// summary, missed requirements), the failed runs, the epoch counts, the merged error figures in the shape of a run's
    /// summary, the fleet's requirements and the merged sketches.
    const nlohmann::json& to_json() const { return json_; }
    /// The runs merged, in their order, with their summaries.
    const std::vector<fleet_run>& runs() const { return runs_; }
    /// The table of runs (FLEET_RUNS.csv): one row a run with name, exit code, epochs compared, CEP, R95
    /// and vertical 95 % (metres), NEES verdict, requirements met, first error, input file, compared span
    /// (seconds) and horizontal maximum (metres); figures with 6 significant digits.
    std::string runs_csv() const;
    /// Writes FLEET_SUMMARY.json and FLEET_RUNS.csv into folder (which must exist). Throws e_IO naming a
    /// file that could not be written.
    void write(const std::string& folder) const;
    /// 0 every run finished and met its requirements and the fleet meets them; 2 a run failed; else 3.
    int exit_code() const { return exit_code_; }
    /// The lines shown on the console at the end of a batch or a merge.
    std::string console_text() const;

    /// A run's own figures for its row of the tables, recomputed from its summary's sketches and counts.
    struct run_figures {
        std::optional<std::uint64_t> compared;
        std::optional<double> cep, r95, vertical_95, horizontal_max;
        std::optional<double> sigma_factor;  ///< k = √(NEES mean / 3)
        std::string nees_verdict;
    };
    /// The figures of the i-th run (the order of runs()).
    const run_figures& figures_of_run(std::size_t i) const { return figures_[i]; }

private:
    /// The runs' relative errors and segments merged (drift_summary::merge) into json_.
    void merge_drift();

    std::vector<fleet_run> runs_;
    std::vector<run_figures> figures_;  // one per run, in the order of runs_
    nlohmann::json json_;
    int exit_code_ = 0;
};
