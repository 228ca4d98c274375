#pragma once

#include "analysis/comparison_coverage.h"
#include "analysis/epoch_sink.h"
#include "analysis/interval_median.h"
#include "analysis/pathscore_comparer.h"
#include "input/tPVA_epoch.h"
#include "analysis/trajectory_statistics.h"

#include <vector>

class err_report;
class log_report;
class pathscore_input_manager;
class run_plan;

/// Walks the input trajectory inside the time window, feeds every epoch to the trajectory statistics and
/// the plot data, keeps two reference epochs bracketing the current input epoch for the comparer, then
/// analyses the residuals and redundancies files, and hands its results back for the reports. Each epoch
/// is analysed once its successor has been read; the final epoch of the input, which has none, is analysed
/// when the input ends.
class pathscore_processor {
public:
    /// What a run found, for the reports.
    struct results {
        trajectory_statistics statistics;  ///< of the input trajectory (residuals and redundancies: the last file's)
        pathscore_comparer comparer;       ///< the comparison with the reference and its statistics
        comparison_coverage coverage;
        /// Per residuals file of the options, in their order: one accumulator per parameter.
        std::vector<std::vector<statistics_accumulator>> residuals;
        /// Per redundancies file of the options, in their order: one entry per parameter.
        std::vector<std::vector<redundancy_parameter>> redundancies;
    };

    /// Links the run's log, error report, plan and input manager (none owned; all must outlive the run)
    /// and marks the processor initialised.
    void link(log_report* log, err_report* errors, const run_plan& plan, pathscore_input_manager* input);

    /// Runs the whole processing. The first 102 epochs of the input and of the reference are read ahead, so
    /// that their median intervals, and with them the data-gap rule and the reference-hole rule, are known
    /// before the first epoch is analysed. Throws e_any when not initialised, when the time window cannot be
    /// reached, when the external assessment compares no epoch at all (the message gives the time spans of
    /// the input and of the reference), and on any failure of the readers, writers and analyses. At the end
    /// of a run with external assessment the log and the error report get one item with the coverage
    /// counts ("WARN" when fewer than 90 % of the analysed epochs and of those left out for their quality
    /// flag were compared); "WARN" items also tell of repeated time stamps dropped, epochs without a
    /// protection level, an input equal to the reference at every compared epoch, a median interval of the
    /// input more than a factor of 2 away from 1/nominal_freq, and more than 10 % of the input epochs read
    /// lying before epoch_first (window_warning_share). Every analysed input epoch, every
    /// reference epoch the comparison leaves behind (but the first) and every compared or not compared epoch
    /// goes to `outputs`, which hears of the comparison's start (with the run's data-gap rule) first.
    results run(epoch_sink& outputs);

    /// The walk of `run` alone, as a first pass over the files: the same window, reference-hole and quality
    /// rules, every epoch handed to `outputs`, no residuals or redundancies analysis; gives the walk's counts.
    /// Throws as `run` does.
    comparison_coverage walk_only(epoch_sink& outputs);

    /// Share of the analysed epochs below which the coverage item is a warning.
    static constexpr double coverage_warning_share = 0.9;
    /// Share of the input epochs read above which the epochs left out before epoch_first get a warning.
    static constexpr double window_warning_share = 0.1;
    /// Intervals read ahead at the start of a trajectory to take its median interval from.
    static constexpr std::size_t median_intervals = 101;

    /// Spacing of the progress messages, in seconds of data time.
    static constexpr double progress_interval = 60.0;

private:
    /// The first epochs of a trajectory, read before the walk; the walk takes them again from here.
    struct read_ahead {
        std::vector<tPVA_epoch> epochs;
        std::size_t next = 0;
        /// The median of the intervals between the epochs read ahead (s); 0 with fewer than two epochs.
        double median_interval() const;
    };
    /// Reads up to median_intervals + 1 epochs of the input (or of the reference) ahead.
    void read_ahead_input();
    void read_ahead_reference();
    /// The next input epoch, from the epochs read ahead first; false at the end of the input.
    bool read_input(tPVA_epoch& E);
    /// Reads input epochs up to the first inside the time window (E); throws when the input has none.
    void reach_window_input();
    /// Reads reference epochs up to the first inside the time window (R1) and brackets the first input
    /// epoch; window_failure_ says why when it cannot.
    void reach_window_reference();
    /// Moves the bracket one reference epoch on: R1 becomes R2, R2 the next reference epoch (R1 again, with
    /// the reference marked as ended, when there is none).
    void step_reference();
    /// Steps the bracket until R2 is at or after the current input epoch E. False, with the reference
    /// marked as exhausted, when the reference ends before E.
    bool advance_reference();
    /// Reads the next reference epoch into R, from those read ahead first; false (R then unusable) when the
    /// reference has ended.
    bool read_reference(tPVA_epoch& R);
    /// Reads the next reference epoch from the file (or the epochs read before the walk) into R.
    bool fetch_reference(tPVA_epoch& R);
    /// The i-th reference epoch after R2 (0: the next), read ahead; null past the end of the reference or
    /// beyond the room kept for them.
    const tPVA_epoch* peek_reference(std::size_t i);
    /// Whether R1 and R2 bracket a hole of the reference (the motion around them decided once per interval).
    bool reference_hole(double interval_s);
    /// The bound (m) of the error of interpolating across R1–R2 (of the position, and of the attitude times
    /// the rule's lever when the reference's attitude is compared), from the accelerations of the three
    /// epochs on each side, spaced by at least the interval; +∞ when neither side has three epochs.
    double interpolation_error_bound(double interval_s);
    /// Walks the input epochs from E to the end of the time window (or of the input): statistics, plot
    /// data, and the comparison when `comparing`.
    void walk(epoch_sink& outputs, bool comparing);
    /// Everything of `run` up to the end-of-run items.
    void walk_all(epoch_sink& outputs);
    /// Counts epoch E as compared or not, and compares it when the reference brackets it closely enough.
    void compare_or_count(epoch_sink& outputs);
    /// The same with nearest-stamp pairing: E compared with the reference epoch nearest its time when it is
    /// at most max_time_difference away, without interpolation.
    void compare_nearest(epoch_sink& outputs);
    /// Compares E with the reference between `before` and `after` (one epoch twice: that epoch, without
    /// interpolation), hands the outputs the result with its bracket, counts E as compared and hands them the
    /// reference epoch it leaves behind.
    void compare_between(const tPVA_epoch& before, const tPVA_epoch& after, epoch_sink& outputs);
    /// The end-of-run items: the epochs left before the window, coverage, repeated times, protection levels,
    /// nominal rate. Throws when the external assessment compared nothing.
    void report_run(bool comparing);
    std::string coverage_text() const;
    /// Whether every difference of every compared quantity (position, velocity, attitude) was zero, to within
    /// 1e-9 (m, m/s, deg).
    bool input_equals_reference() const;
    std::string spans_text();
    void add_item(const std::string& status, const std::string& message);
    /// Analyses each residuals (redundancies) file of the options in turn, adding its results to `found`.
    void analyse_residuals(results& found);
    void analyse_redundancies(results& found);
    void log(const std::string& level, const std::string& message, int depth);

    log_report* log_ = nullptr;
    err_report* errors_ = nullptr;
    const run_plan* plan_ = nullptr;
    pathscore_input_manager* input_ = nullptr;
    trajectory_statistics statistics_;
    pathscore_comparer comparer_;
    bool initialised_ = false;

    tPVA_epoch E_;   // current input epoch (output frame)
    tPVA_epoch N_;   // next input epoch
    tPVA_epoch R1_;  // reference epoch at or before E
    tPVA_epoch R2_;  // reference epoch at or after E
    tPVA_epoch result_;
    bool reference_exhausted_ = false;  // the input has passed the last reference epoch
    bool reference_ended_ = false;      // the reference has no epoch after R2
    bool first_comparison_ = true;
    bool have_reference_ = false;   // R1 holds a reference epoch inside the window
    bool nearest_pairing_ = false;  // pairing/method nearest
    double max_time_difference_s_ = 0.0;

    /// A fixed number of reference epochs in their order (0: the oldest): nothing is allocated per epoch.
    struct epoch_ring {
        std::vector<tPVA_epoch> slots;
        std::size_t head = 0;
        std::size_t count = 0;
        void reset(std::size_t capacity) {
            slots.assign(capacity, tPVA_epoch());
            head = count = 0;
        }
        bool full() const { return count == slots.size(); }
        tPVA_epoch& at(std::size_t i) { return slots[(head + i) % slots.size()]; }
        void pop_front() {
            head = (head + 1) % slots.size();
            --count;
        }
        /// Adds e after the others, dropping the oldest when full (nothing with no room at all).
        void push_back(const tPVA_epoch& e) {
            if (slots.empty()) return;
            if (full()) pop_front();
            at(count++) = e;
        }
    };
    epoch_ring passed_;    // reference epochs before R1, for the hole rule
    epoch_ring upcoming_;  // reference epochs after R2 read ahead for the hole rule, not yet taken
    double hole_decided_for_s_ = 0.0;  // R1's time of the interval whose hole the motion decided
    bool hole_decided_ = false;        // ... and whether it is one
    bool any_hole_decided_ = false;

    comparison_coverage coverage_;
    read_ahead input_ahead_;
    read_ahead reference_ahead_;
    interval_median intervals_;
    std::uint64_t before_window_ = 0;  // input epochs read before epoch_first
    double input_read_first_s_ = 0.0;  // time of the first input epoch read
    double input_first_s_ = 0.0;  // time span of the input epochs read inside the window
    double input_last_s_ = 0.0;
    std::uint64_t reference_count_ = 0;  // reference epochs taken, inside the window
    double reference_first_s_ = 0.0;
    double reference_last_s_ = 0.0;
    // Why the reference could not be brought into the window up to the input, when it could not.
    const char* window_failure_ = nullptr;
};
