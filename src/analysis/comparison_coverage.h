#pragma once

#include <cstdint>
#include <limits>

#include "analysis/data_gap_rule.h"
#include "analysis/reference_hole_rule.h"

/// How the input epochs of a run went through the processor and the comparer: what was read, what fell
/// inside the time window, what was analysed and what was compared with the reference, and why the others
/// were not. Filled by the processor; read by the reports and the summaries at the end of the run.
struct comparison_coverage {
    std::uint64_t read = 0;       ///< input epochs read from the trajectory file
    std::uint64_t in_window = 0;  ///< of those, inside the run's time window
    std::uint64_t analysed = 0;   ///< of those, analysed (every one up to the end of the window)
    std::uint64_t compared = 0;   ///< of those, compared with the reference

    std::uint64_t before_reference = 0;   ///< not compared: earlier than the first reference epoch
    std::uint64_t after_reference = 0;    ///< not compared: later than the last reference epoch
    std::uint64_t in_reference_gap = 0;   ///< not compared: bracketing reference epochs too far apart
    /// Of the compared, those whose two reference epochs are more than 2 × the reference's median interval
    /// apart: interpolated over a long interval, though not a hole.
    std::uint64_t interpolated_over_long_interval = 0;
    reference_hole_rule reference_holes;  ///< the rule the holes were decided by

    std::uint64_t quality_left_out = 0;  ///< input records left out by their quality flag, before the analysis
    std::int64_t gps_week = -1;          ///< GPS week the times count from; −1 for plain seconds

    std::uint64_t no_protection_level = 0;  ///< compared epochs whose position covariance is not positive definite

    data_gap_rule data_gaps;           ///< the rule the input's data gaps were counted by
    std::uint64_t data_gap_count = 0;  ///< the input's data gaps (the report's NUMBER OF GAPS)

    double first_compared_s = std::numeric_limits<double>::quiet_NaN();  ///< time of the first compared epoch (s)
    double last_compared_s = std::numeric_limits<double>::quiet_NaN();   ///< time of the last compared epoch (s)

    /// Epochs analysed but not compared, for whatever reason.
    std::uint64_t not_compared() const { return before_reference + after_reference + in_reference_gap; }
    /// The share of the input epochs compared, among those analysed and those left out for their quality
    /// flag before the analysis (0 when there are none): below 90 %, the coverage item is a warning.
    double compared_share() const {
        const std::uint64_t considered = analysed + quality_left_out;
        return considered > 0 ? double(compared) / double(considered) : 0.0;
    }
};
