#pragma once

#include <Eigen/Core>

#include <memory>
#include <string>

#include "analysis/data_gap_rule.h"
#include "analysis/epoch_sink.h"
#include "buffered_output_file.h"
#include "output/stanford_histogram.h"
#include "protection_level.h"

class accuracy_accumulator;
class run_plan;

/// Writes, while the run goes, the data of the figures of the run's page, beside its other outputs:
///   "_REPORT_errors.dat"  time since the first compared epoch (s); horizontal and vertical position error
///                         (m); NEES; horizontal and vertical velocity error (m/s); heading, pitch and roll
///                         differences (deg): one line per compared epoch;
///   "_REPORT_map.dat"     East and North of the reference and of the input (m, from the first compared
///                         input epoch) and the horizontal error (m);
/// both with an empty line wherever the lines of a figure must break: at epochs that were not compared and
/// at gaps in time. At the end of the run:
///   "_REPORT_cdf.dat"     the percentiles 0..100 of the horizontal and vertical errors;
///   "_REPORT_stanford_h.dat", "_REPORT_stanford_v.dat"  the non-empty bins of the Stanford diagrams:
///                         error and protection level of the bin's centre, its half widths, its count.
/// A value the run does not have (no NEES without standard deviations, no velocity or attitude when they
/// are not compared) is written as "nan". Each epoch costs two buffered records and no allocation. Fed by
/// the processor as one of its epoch sinks.
class figure_data_writer : public epoch_sink {
public:
    /// What the run's data hold, known at the end of the run: which figures can be drawn.
    struct contents {
        std::uint64_t epochs = 0;     ///< compared epochs written
        bool nees = false;            ///< some epoch had a positive definite position covariance
        bool velocity = false;
        bool attitude = false;
        bool stanford = false;        ///< the availability test ran: protection levels and alarm limits
        double time_origin_s = 0.0;   ///< time of the first compared epoch (s)
    };

    /// A writer for the run of `plan` (not owned; it must outlive the writer). Nothing is opened yet.
    explicit figure_data_writer(const run_plan& plan);
    ~figure_data_writer() override;

    /// Opens the per-epoch files under the output prefix; the lines break at the data gaps of `gaps` (the
    /// run's data-gap rule). Throws e_IO naming a file that cannot be created.
    void begin_comparison(const data_gap_rule& gaps) override;

    /// One compared epoch: its differences in metres on the north, east and vertical axes, velocity and
    /// attitude differences, its NEES (NaN when none) and its protection levels (none: they count as zero
    /// in the Stanford diagrams).
    void compared(const compared_epoch& c) override;
    /// An analysed epoch that was not compared: the lines break here.
    void not_compared(const tPVA_epoch& E) override;

    /// Writes the end-of-run files from the error distributions and closes everything; nothing when open
    /// was never called (a run without a comparison). Throws e_IO naming the first file that could not be
    /// written.
    void close(const accuracy_accumulator& accuracy);

    const contents& get_contents() const { return contents_; }
    const stanford_histogram* horizontal_stanford() const { return stanford_h_.get(); }
    const stanford_histogram* vertical_stanford() const { return stanford_v_.get(); }

private:
    void break_lines();

    const run_plan* plan_;
    std::string prefix_;
    buffered_output_file errors_;
    buffered_output_file map_;
    contents contents_;
    bool lph_ = false;
    bool velocity_on_ = false;
    bool attitude_on_ = false;
    std::unique_ptr<stanford_histogram> stanford_h_;
    std::unique_ptr<stanford_histogram> stanford_v_;

    data_gap_rule gaps_;
    double last_time_s_ = 0.0;
    bool broken_ = true;  // the last line written is an empty one (or none yet)
    double origin_[2] = {0.0, 0.0};  // latitude, longitude of the first compared epoch (LPH output)
};
