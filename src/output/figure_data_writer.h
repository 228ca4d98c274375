#pragma once

#include <Eigen/Core>

#include <map>
#include <memory>
#include <string>

#include "analysis/data_gap_rule.h"
#include "analysis/epoch_sink.h"
#include "analysis/trajectory_overview.h"
#include "buffered_output_file.h"
#include "output/min_max_decimator.h"
#include "output/stanford_histogram.h"
#include "protection_level.h"

class accuracy_accumulator;
class quantile_sketch;
class run_plan;

/// Writes, while the run goes, the data of the figures of the run's page, beside its other outputs:
///   "_REPORT_errors.dat"  time since the first compared epoch (s); horizontal and vertical position error
///                         (m); NEES; horizontal and vertical velocity error (m/s); heading, pitch and roll
///                         differences (deg); the epoch's solution quality flag ("nan": none): one line
///                         per compared epoch;
///   "_REPORT_map.dat"     East and North of the reference and of the input (m, from the first compared
///                         input epoch), the horizontal error (m) and the solution quality flag;
///   "_REPORT_signed.dat"  time since the first compared epoch (s); the signed position differences on the
///                         output's axes (m: north, east, down; north, east, height for a latitude,
///                         longitude, height output) and the stated σ of each (m, from the position
///                         covariance); the signed velocity differences in the output's velocity axes (m/s:
///                         north, east, down; east, north, up) and their stated σ;
///   "_REPORT_trajectory.dat"  every analysed input epoch, compared or not: time since the first analysed
///                         epoch (s); East and North (m, from the first analysed epoch); the stated
///                         horizontal σ √(σN² + σE²) and vertical σ (m); the interval since the previous
///                         epoch (s); the epoch's solution quality flag ("nan": none in the input);
/// each with an empty line wherever the lines of a figure must break: at epochs that were not compared and
/// at gaps in time. These four hold what the figures draw, not every epoch: up to 16384 epochs they hold one
/// line an epoch; beyond, each line stands for a run of epochs of equal count and each such run is written as
/// two lines, the smallest and the largest value of each column over the run (min_max_decimator), so that
/// a spike of one epoch is still drawn. The columns stay as above. Their lines are kept in memory of a fixed
/// size and written when the run ends. At the end of the run:
///   "_REPORT_cdf.dat"     the percentiles 0..100 of the horizontal and vertical errors;
///   "_REPORT_stanford_h.dat", "_REPORT_stanford_v.dat"  the non-empty bins of the Stanford diagrams:
///                         error and protection level of the bin's centre (on logarithmic axes), its
///                         lower and upper error, its lower and upper protection level, its count.
/// A value the run does not have (no NEES without standard deviations, no velocity or attitude when they
/// are not compared) is written as "nan". Each epoch costs two buffered records and no allocation. Fed by
/// the processor as one of its epoch sinks.
class figure_data_writer : public epoch_sink {
public:
    /// The columns of a line of "_REPORT_errors.dat" and of "_REPORT_map.dat".
    static constexpr std::size_t errors_columns = 10;
    static constexpr std::size_t map_columns = 6;

    /// What the run's data hold, known at the end of the run: which figures can be drawn.
    struct contents {
        std::uint64_t epochs = 0;     ///< compared epochs
        /// Lines of values in "_REPORT_errors.dat" (and the other per-epoch files of the comparison).
        std::uint64_t rows = 0;
        /// Compared epochs that one pair of lines of the per-epoch files stands for (1: every epoch written).
        std::uint64_t epochs_per_bucket = 1;
        bool nees = false;            ///< some epoch had a positive definite position covariance
        bool velocity = false;
        bool attitude = false;
        bool stanford = false;        ///< the availability test ran: protection levels and alarm limits
        bool position_sigma = false;  ///< some compared epoch stated a position σ
        bool velocity_sigma = false;  ///< some compared epoch stated a velocity σ (velocity compared)
        bool ned = false;             ///< the output's axes are north, east, down (else latitude, longitude, height)
        bool quality = false;         ///< some compared epoch carried a solution quality flag
        /// The largest signed difference from zero on each axis of "_REPORT_signed.dat": position (m), then
        /// velocity (m/s).
        double signed_extent[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        double time_origin_s = 0.0;   ///< time of the first compared epoch (s)
        /// The map's extent: smallest and largest East and North of the reference and the input (m).
        double east_min = 0.0, east_max = 0.0, north_min = 0.0, north_max = 0.0;
        /// East and North of the input at the first and the last compared epoch (m).
        double start_east = 0.0, start_north = 0.0, end_east = 0.0, end_north = 0.0;
    };

    /// What "_REPORT_trajectory.dat" holds: the input on its own.
    struct trajectory_contents {
        std::uint64_t epochs = 0;          ///< analysed epochs written
        double time_origin_s = 0.0;        ///< time of the first analysed epoch (s)
        double last_s = 0.0;               ///< time of the last analysed epoch (s)
        bool sigma = false;                ///< some epoch stated a position σ
        bool quality = false;              ///< some epoch carried a solution quality flag
        /// Smallest and largest East and North (m) and the first and last epoch's.
        double east_min = 0.0, east_max = 0.0, north_min = 0.0, north_max = 0.0;
        double start_east = 0.0, start_north = 0.0, end_east = 0.0, end_north = 0.0;
        double largest_sigma = 0.0;        ///< the largest horizontal σ (m)
        double smallest_interval = 0.0;    ///< the shortest and the longest interval between epochs (s)
        double largest_interval = 0.0;
    };

    /// A writer for the run of `plan` (not owned; it must outlive the writer). Nothing is opened yet.
    explicit figure_data_writer(const run_plan& plan);
    ~figure_data_writer() override;

    /// Opens the per-epoch files under the output prefix; the lines break at the data gaps of `gaps` (the
    /// run's data-gap rule). Throws e_IO naming a file that cannot be created.
    void begin_comparison(const data_gap_rule& gaps) override;

    /// Opens "_REPORT_trajectory.dat" under the output prefix: in every run with the page, compared or not;
    /// its lines break at the data gaps of `gaps`. Throws e_IO naming the file when it cannot be created.
    void begin_walk(const data_gap_rule& gaps) override;
    /// One analysed input epoch E (output frame), before its comparison.
    void trajectory_epoch(const tPVA_epoch& E, std::optional<double> speed) override;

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
    const trajectory_contents& get_trajectory() const { return trajectory_; }
    /// The stated horizontal σ of the analysed epochs that state one (m).
    const quantile_sketch& horizontal_sigma() const { return *horizontal_sigma_; }

    /// Writes the percentiles 0, 0.1, ..., 100 of the horizontal and vertical errors into the file at path
    /// ("_REPORT_cdf.dat" of a run, the fleet's too): share (0..1), horizontal error, vertical error (m),
    /// "nan" for an empty distribution. Throws e_IO naming the file when it cannot be written.
    static void write_cdf(const std::string& path, const quantile_sketch& horizontal, const quantile_sketch& vertical);
    /// The same for each solution-quality flag with compared epochs, in increasing flag order, one block each
    /// (gnuplot's index 0, 1, ...) into the file at path ("_REPORT_cdf_quality.dat"). Writes nothing, and
    /// gives false, when no flag has compared epochs.
    static bool write_quality_cdf(const std::string& path,
                                  const std::map<std::int32_t, trajectory_overview::quality_share>& by_quality);
    const stanford_histogram* horizontal_stanford() const { return stanford_h_.get(); }
    const stanford_histogram* vertical_stanford() const { return stanford_v_.get(); }

private:
    void break_lines();

    const run_plan* plan_;
    std::string prefix_;
    buffered_output_file errors_;
    buffered_output_file map_;
    buffered_output_file signed_;
    buffered_output_file trajectory_file_;
    // What the per-epoch files draw, in the columns of each file.
    min_max_decimator errors_rows_{errors_columns};
    min_max_decimator map_rows_{map_columns};
    min_max_decimator signed_rows_{13};
    min_max_decimator trajectory_rows_{7};
    bool trajectory_open_ = false;
    trajectory_contents trajectory_;
    std::unique_ptr<quantile_sketch> horizontal_sigma_;
    bool trajectory_lph_ = false;
    data_gap_rule trajectory_gaps_;
    double trajectory_origin_[2] = {0.0, 0.0};  // the first analysed epoch's latitude and longitude, or North and East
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
