#pragma once

#include <array>
#include <vector>
#include <cstdint>
#include <string>

/// The counts of a Stanford diagram: position error against protection level, in a square grid of
/// bins from zero, and the exact number of epochs in each of its regions. The grid starts at twice the
/// alarm limit and doubles (two bins merge into one) whenever a value falls beyond it, so that every
/// epoch is inside whatever its error, in constant memory.
class stanford_histogram {
public:
    static constexpr int bins = 128;

    /// The regions of the diagram, error e against protection level p, alarm limit a.
    enum region : int {
        normal_operation = 0,        ///< e ≤ p < a
        misleading_information,      ///< p < e < a
        hazardous_misleading,        ///< p < a ≤ e
        system_unavailable,          ///< a ≤ p, e ≤ p
        unavailable_misleading,      ///< a ≤ p < e
        region_count
    };

    /// An empty diagram for alarm limit a > 0 (m).
    explicit stanford_histogram(double alarm_limit);

    /// Counts one epoch with error e and protection level p (m, both ≥ 0). A value that is not finite
    /// is left out.
    void add(double error, double protection_level);

    double alarm_limit() const { return alarm_limit_; }
    /// The side of the grid (m): every counted value is below it.
    double range() const { return bin_size_ * bins; }
    double bin_size() const { return bin_size_; }
    /// Count of bin (i, j): error in [i·size, (i+1)·size), protection level in [j·size, (j+1)·size).
    std::uint64_t count(int i, int j) const { return counts_[static_cast<std::size_t>(i) * bins + j]; }
    std::uint64_t region_total(region r) const { return regions_[r]; }
    std::uint64_t total() const { return total_; }
    /// The largest error and protection level counted (m).
    double max_error() const { return max_error_; }
    double max_protection_level() const { return max_protection_level_; }

    /// The name of region r as the figures label it.
    static const char* region_name(region r);

private:
    void grow();

    double alarm_limit_;
    double bin_size_;
    std::vector<std::uint64_t> counts_;  // bins × bins, error-major
    std::array<std::uint64_t, region_count> regions_{};
    std::uint64_t total_ = 0;
    double max_error_ = 0.0;
    double max_protection_level_ = 0.0;
};
