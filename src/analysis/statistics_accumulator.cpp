#include "analysis/statistics_accumulator.h"

#include <cmath>

#include "contract.h"

void statistics_accumulator::add_sample(double x, int n) {
    PS_REQUIRE(n >= 1);
    const double count = static_cast<double>(n);
    // Welford on y = x − (first sample): a common offset is removed exactly before any rounding, so it
    // never enters a square nor the running mean.
    if (first_max_) shift_ = x;
    const double y = x - shift_;
    const double delta = y - mean_;
    mean_ += delta / count;
    variance_ += (delta * (y - mean_) - variance_) / count;

    if (first_max_) {
        first_max_ = false;
        max_ = x;
    } else if (x > max_) {
        max_ = x;
    }
    if (first_min_) {
        first_min_ = false;
        min_ = x;
    } else if (x < min_) {
        min_ = x;
    }
}

void statistics_accumulator::add_counted_sample(double x) {
    ++count_;
    add_sample(x, count_);
}

double statistics_accumulator::get_std() const { return std::sqrt(variance_ > 0.0 ? variance_ : 0.0); }

double statistics_accumulator::get_rms() const {
    const double variance = variance_ > 0.0 ? variance_ : 0.0;
    const double mean = get_mean();
    return std::sqrt(mean * mean + variance);
}
