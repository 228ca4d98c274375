/*
 * Counts epochs into a 180 by 180 grid of logarithmic bins (error by protection level) and into
 * the five regions set by the alarm limit. Alongside, it keeps the total, the extremes, and the
 * number of epochs off the grid. bin_of checks its logarithm against edge, so a bin index agrees
 * with the edges reported for it. add is the only method that changes any count.
 */
#include "output/stanford_histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "contract.h"

stanford_histogram::stanford_histogram(double alarm_limit)
    : alarm_limit_(alarm_limit),
      counts_(static_cast<std::size_t>(bins) * bins, 0),
      min_error_(std::numeric_limits<double>::infinity()),
      min_protection_level_(std::numeric_limits<double>::infinity()) {
    PS_REQUIRE(alarm_limit > 0.0 && std::isfinite(alarm_limit));
}

double stanford_histogram::edge(int k) {
    return lowest * std::pow(10.0, static_cast<double>(k) / bins_per_decade);
}

int stanford_histogram::bin_of(double v) {
    // Zero, negative values and NaN all fail this comparison and land in the first bin.
    if (!(v > lowest)) return 0;
    // For example, 0.05 m gives log10(500) × 20 = 53.98, which floors to 53; edge(53) ≈ 0.0447 and
    // edge(54) ≈ 0.0501, so the value stays in bin 53.
    const double k = std::floor(std::log10(v / lowest) * bins_per_decade);
    // A value from highest upward gives k of at least 180, which maps to the last bin.
    if (k >= bins) return bins - 1;
    // Rounding may put a value on an edge one bin too low or too high: the edges decide.
    int i = static_cast<int>(k);
    if (i + 1 < bins && v >= edge(i + 1)) ++i;
    if (i > 0 && v < edge(i)) --i;
    return i;
}

void stanford_histogram::add(double error, double protection_level) {
    // A skipped epoch adds to no count, total_ included.
    if (!std::isfinite(error) || !std::isfinite(protection_level)) return;
    ++counts_[static_cast<std::size_t>(bin_of(error)) * bins + bin_of(protection_level)];
    ++total_;
    // An epoch with both values below the grid is counted here only once, and likewise above it.
    if (error < lowest || protection_level < lowest) ++below_grid_;
    if (error >= highest || protection_level >= highest) ++above_grid_;
    max_error_ = std::max(max_error_, error);
    max_protection_level_ = std::max(max_protection_level_, protection_level);
    min_error_ = std::min(min_error_, error);
    min_protection_level_ = std::min(min_protection_level_, protection_level);

    const double a = alarm_limit_;
    region r;
    // For example, with a = 10: p = 5 and e = 7 is misleading information; p = 12 and e = 15 is
    // unavailable and misleading. An error equal to p counts as bounded.
    if (protection_level < a)
        r = error <= protection_level ? normal_operation
            : error < a               ? misleading_information
                                      : hazardous_misleading;
    else
        r = error <= protection_level ? system_unavailable : unavailable_misleading;
    ++regions_[r];
}

const char* stanford_histogram::region_name(region r) {
    switch (r) {
        case normal_operation:
            return "Normal operation";
        case misleading_information:
            return "Misleading information";
        case hazardous_misleading:
            return "Hazardously misleading information";
        case system_unavailable:
            return "System unavailable";
        case unavailable_misleading:
            return "Unavailable and misleading";
        // region_count, or any value outside the enum, gets an empty name.
        default:
            return "";
    }
}
