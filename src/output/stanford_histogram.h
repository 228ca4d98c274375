#pragma once

#include <array>
#include <cstdint>
#include <vector>

/// The counts of a Stanford diagram: position error against protection level, in a square grid of bins
/// spaced evenly on logarithmic axes, and the exact number of epochs in each of its regions. The grid
/// runs from 0.1 mm to 100 km in both directions, so that centimetre errors and a protection level of a
/// hundred metres are each in a bin of their own size, in constant memory. A value below the grid (zero
/// too) is counted in its first bin, one above it in its last; the regions are counted from the values
/// themselves.
class stanford_histogram {
public:
    static constexpr int bins_per_decade = 20;
    static constexpr int decades = 9;
    static constexpr int bins = bins_per_decade * decades;
    /// Lower edge of the first bin and upper edge of the last (m).
    static constexpr double lowest = 1e-4;
    static constexpr double highest = 1e5;

    /// The regions of the diagram, error e against protection level p, alarm limit a.
    enum region : int {
        normal_operation = 0,    ///< e ≤ p < a
        misleading_information,  ///< p < e < a
        hazardous_misleading,    ///< p < a ≤ e
        system_unavailable,      ///< a ≤ p, e ≤ p
        unavailable_misleading,  ///< a ≤ p < e
        region_count
    };

    /// An empty diagram for alarm limit a > 0 (m).
    explicit stanford_histogram(double alarm_limit);

    /// Counts one epoch with error e and protection level p (m, both ≥ 0). A value that is not finite
    /// is left out.
    void add(double error, double protection_level);

    double alarm_limit() const { return alarm_limit_; }
    /// Lower edge of bin k (m); edge(bins) is the upper edge of the last bin.
    static double edge(int k);
    /// The bin of value v (m): the first for values below the grid, the last for values above it.
    static int bin_of(double v);
    /// Count of bin (i, j): error in bin i, protection level in bin j.
    std::uint64_t count(int i, int j) const { return counts_[static_cast<std::size_t>(i) * bins + j]; }
    std::uint64_t region_total(region r) const { return regions_[r]; }
    std::uint64_t total() const { return total_; }
    /// The largest error and protection level counted (m).
    double max_error() const { return max_error_; }
    double max_protection_level() const { return max_protection_level_; }
    /// The smallest error and protection level counted (m; 0 when one was zero); +∞ before any epoch.
    double min_error() const { return min_error_; }
    double min_protection_level() const { return min_protection_level_; }
    /// Epochs with an error or a protection level below the grid, drawn in its first bin.
    std::uint64_t below_grid() const { return below_grid_; }
    /// Epochs with an error or a protection level above the grid, drawn in its last bin.
    std::uint64_t above_grid() const { return above_grid_; }

    /// The name of region r as the figures label it.
    static const char* region_name(region r);

private:
    double alarm_limit_;
    std::vector<std::uint64_t> counts_;  // bins × bins, error-major
    std::array<std::uint64_t, region_count> regions_{};
    std::uint64_t total_ = 0;
    double max_error_ = 0.0;
    double max_protection_level_ = 0.0;
    double min_error_;
    double min_protection_level_;
    std::uint64_t below_grid_ = 0;
    std::uint64_t above_grid_ = 0;
};
