#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

/// The shape of a run's summary (P_SUMMARY.json) as a merge reads it. A summary comes from a file that
/// anyone may have written: before any of it is merged, every part the merge reads is checked to have the
/// type a run writes there, each list and object to stay within the sizes a run can reach, and each
/// serialised sketch to be one this version merges. Parts the merge does not read are not checked; parts
/// that are absent are allowed (a run writes only what it computed).
class summary_shape {
public:
    /// Requirements a summary states at most (a run states at most eight).
    static constexpr std::size_t max_requirements = 64;
    /// Keys of the epoch counts at most, at each of their two levels (a run writes about ten).
    static constexpr std::size_t max_epoch_keys = 64;
    /// Bytes of a text the merge copies into the fleet's files (a file name, a label's list item).
    static constexpr std::size_t max_text_bytes = 4096;
    /// The largest count a summary may hold: 2^53, the last whole number every JSON reader holds exactly
    /// (at 1 kHz, 285 000 years of epochs).
    static constexpr std::uint64_t max_count = std::uint64_t(1) << 53;
    /// The largest magnitude of a number a summary may hold (a sketch's sums of squares stay below 1e216).
    static constexpr double max_magnitude = 1e280;

    /// The first fault of summary's shape as a phrase naming the key ("requirements[0].name is not a
    /// text"), or the first count above max_count or number beyond max_magnitude anywhere in it; empty
    /// when the summary has the shape a merge reads.
    static std::string fault(const nlohmann::json& summary);

    /// The largest count (unsigned integer) anywhere in summary, and the largest magnitude of any number:
    /// every total of a fleet adds at most one count (or one sum) of each run, so the runs' largest counts
    /// and magnitudes bound the fleet's totals.
    struct extent {
        std::uint64_t largest_count = 0;
        double largest_magnitude = 0.0;
    };
    static extent extent_of(const nlohmann::json& summary);
};
