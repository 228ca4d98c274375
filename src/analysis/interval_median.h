#pragma once

#include <cstdint>
#include <vector>

/// Median of the intervals between consecutive epochs, without keeping the intervals: a histogram of
/// 128 bins per power of two (bins 0.8 % wide) from 2⁻²⁰ s to 2²⁰ s, each bin remembering the first
/// interval it took. The median is that first interval of the bin holding the middle interval, so a
/// regular rate gives back its interval exactly. Built once; adding an interval allocates nothing.
class interval_median {
public:
    interval_median();

    /// Takes one interval (s, > 0); smaller or larger intervals than the range count in its end bins.
    void add(double interval_s);
    /// Intervals taken.
    std::uint64_t count() const { return count_; }
    /// The median interval (s), within the bin width; 0.0 before the first interval.
    double median() const;

private:
    std::vector<std::uint64_t> counts_;
    std::vector<double> first_;
    std::uint64_t count_ = 0;
};
