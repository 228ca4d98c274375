#include "output/stanford_histogram.h"

#include <cmath>

#include "contract.h"

stanford_histogram::stanford_histogram(double alarm_limit)
    : alarm_limit_(alarm_limit), bin_size_(2.0 * alarm_limit / bins), counts_(static_cast<std::size_t>(bins) * bins, 0) {
    PS_REQUIRE(alarm_limit > 0.0 && std::isfinite(alarm_limit));
}

void stanford_histogram::add(double error, double protection_level) {
    if (!std::isfinite(error) || !std::isfinite(protection_level)) return;
    while (error >= range() || protection_level >= range()) grow();
    const auto i = static_cast<std::size_t>(error / bin_size_);
    const auto j = static_cast<std::size_t>(protection_level / bin_size_);
    ++counts_[std::min<std::size_t>(i, bins - 1) * bins + std::min<std::size_t>(j, bins - 1)];
    ++total_;
    if (error > max_error_) max_error_ = error;
    if (protection_level > max_protection_level_) max_protection_level_ = protection_level;

    const double a = alarm_limit_;
    region r;
    if (protection_level < a)
        r = error <= protection_level ? normal_operation : error < a ? misleading_information : hazardous_misleading;
    else
        r = error <= protection_level ? system_unavailable : unavailable_misleading;
    ++regions_[r];
}

void stanford_histogram::grow() {
    // Bins 2k and 2k + 1 of each axis become bin k of the grid twice as wide.
    // In place, in row order: bin (i/2, j/2) comes at or before bin (i, j), so it has handed on its own
    // count before it receives any.
    for (int i = 0; i < bins; ++i)
        for (int j = 0; j < bins; ++j) {
            const std::size_t from = static_cast<std::size_t>(i) * bins + j;
            const std::size_t to = static_cast<std::size_t>(i / 2) * bins + j / 2;
            if (from == to) continue;
            counts_[to] += counts_[from];
            counts_[from] = 0;
        }
    bin_size_ *= 2.0;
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
        default:
            return "";
    }
}
