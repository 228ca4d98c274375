#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

/// Percentiles of a stream of non-negative values in constant memory, mergeable and serialisable.
///
/// A relative-error log-bucket histogram: the values from `lowest` to `highest` fall into buckets [L, U)
/// evenly spaced on a logarithmic scale with U/L ≤ γ = (1 + α)/(1 − α), and a bucket answers with the
/// point 2LU/(L + U), whose relative distance to both its ends is at most α. The scale is log2 with its
/// mantissa part replaced by a cubic (as in DDSketch's cubically interpolated mapping), so that placing a
/// value takes a few multiplications instead of a logarithm. Any percentile of values in [1e-6, 1e6] is therefore within α (below
/// 0.1 %) of the sample of the same rank. Zero is counted apart and exact; values in (0, 1e-6) answer
/// within 1e-6 absolute, values above 1e6 with the largest sample. The smallest and largest samples are
/// kept exactly, and the lowest and highest ranks answer with them.
///
/// The buckets are allocated once, with the first sample that falls into one (about 120 kB), so that a
/// sketch that receives none (a label without compared epochs, the pose errors of a run without attitudes)
/// costs a few dozen bytes; `add` is O(1) and allocates nothing after that first time.
/// Two sketches merge into the sketch of the union of their samples, bucket for bucket, exactly as if
/// every sample had been added to one. The count, sum, sum of squares, minimum and maximum travel with
/// the buckets, so that merged sketches also give the mean and the RMS.
///
/// Rank: the p-th percentile is the smallest sample v such that at least p % of the samples are ≤ v.
class quantile_sketch {
public:
    /// Relative accuracy α of the buckets (dimensionless).
    static constexpr double relative_accuracy = 0.0009;
    /// Smallest positive value answered to within α.
    static constexpr double lowest = 1e-6;
    /// Largest value answered to within α.
    static constexpr double highest = 1e6;
    /// Version of the serialised form written by to_json.
    static constexpr int format = 1;

    /// An empty sketch with all its buckets.
    quantile_sketch();

    /// Samples are taken up to this value, larger ones as this value: the sum of squares of 2^64 samples
    /// then stays finite (about 1.8e219), and so do the sums of merged sketches.
    static constexpr double largest = 1e100;

    /// Adds one sample x ≥ 0 (any unit, the same for every sample); a sample above `largest` is taken as
    /// `largest`. A negative value, an infinite one or one that is not a number is not taken, and false is
    /// returned.
    bool add(double x) {
        if (!(x >= 0.0) || x == std::numeric_limits<double>::infinity()) return false;
        if (x > largest) x = largest;
        ++count_;
        sum_ += x;
        sum_of_squares_ += x * x;
        if (x < min_) min_ = x;
        if (x > max_) max_ = x;
        if (x == 0.0)
            ++zero_count_;
        else if (x < lowest)
            ++underflow_count_;
        else if (x > highest)
            ++overflow_count_;
        else {
            if (buckets_.empty()) buckets_.assign(bucket_count_, 0);
            ++buckets_[bucket_of(x)];
        }
        return true;
    }

    /// Adds every sample of other, as if each had been added here. Both sketches share one bucket layout.
    void merge(const quantile_sketch& other);

    /// Number of samples.
    std::uint64_t count() const { return count_; }
    /// Sum of the samples.
    double sum() const { return sum_; }
    /// Sum of the squares of the samples.
    double sum_of_squares() const { return sum_of_squares_; }
    /// Mean of the samples (0 when empty).
    double mean() const;
    /// Root mean square of the samples (0 when empty).
    double rms() const;
    /// Smallest sample, exact (0 when empty).
    double min() const { return count_ ? min_ : 0.0; }
    /// Largest sample, exact (0 when empty).
    double max() const { return count_ ? max_ : 0.0; }

    /// The p-th percentile, 0 ≤ p ≤ 100 (p is taken to 1e-4 %): the smallest sample v with at least p % of
    /// the samples ≤ v, to within α relative for values in [1e-6, 1e6]. 0 when empty.
    double percentile(double p) const;

    /// Rank (1-based) of the p-th percentile among n samples: the smallest k with k ≥ p·n/100, at least 1;
    /// p is taken to 1e-4 %.
    static std::uint64_t rank_of(double p, std::uint64_t n);

    /// The serialised sketch: its layout (α, lowest, highest), the count, sum, sum of squares, minimum
    /// and maximum, the counts of zeros and of values out of range, and the bucket counts from the first
    /// to the last one in use ("bucket_offset", the index of the first, and "bucket_counts", a text of
    /// counts separated by blanks where "c*n" stands for n buckets of count c).
    nlohmann::json to_json() const;
    /// The sketch serialised by to_json. Throws e_any when the form is not one this class writes (other
    /// layout, missing or negative counts, counts that do not add up or overflow, sums that are negative or
    /// not finite, a maximum above `largest`).
    static quantile_sketch from_json(const nlohmann::json& j);

    /// Same samples in the same buckets (the sums compared exactly).
    bool operator==(const quantile_sketch& other) const;
    bool operator!=(const quantile_sketch& other) const { return !(*this == other); }

private:
    // Bucket of lowest ≤ x ≤ highest; rounding at a bucket's edge may give its neighbour, whose answer is
    // then still within α of x to a few units in the last place.
    std::size_t bucket_of(double x) const {
        const double j = index_of(x) * buckets_per_unit_ - first_index_;  // first_index_ is whole
        const std::size_t last = bucket_count_ - 1;
        if (!(j > 0.0)) return 0;
        const auto k = static_cast<std::size_t>(j);
        return k < last ? k : last;
    }
    // A cheap stand-in for log2 x of a positive normal x, increasing with x: the binary exponent plus a
    // cubic in the mantissa that equals log2 at the mantissa's ends. One unit of it spans between 0.67 and
    // 0.70 of ln x, which sets the number of buckets per unit that keeps every bucket within α.
    static double index_of(double x) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        const double exponent = static_cast<double>(static_cast<int>((bits >> 52) & 0x7ff) - 1023);
        const std::uint64_t mantissa_bits = (bits & 0xfffffffffffffULL) | 0x3ff0000000000000ULL;
        double mantissa;
        std::memcpy(&mantissa, &mantissa_bits, sizeof mantissa);
        const double s = mantissa - 1.0;
        return exponent + ((cubic_a * s + cubic_b) * s + cubic_c) * s;
    }
    // The value whose index_of is index (the inverse of index_of).
    static double value_of_index(double index);
    static constexpr double cubic_a = 6.0 / 35.0;
    static constexpr double cubic_b = -3.0 / 5.0;
    static constexpr double cubic_c = 10.0 / 7.0;
    double bucket_value(std::size_t j) const;
    static bool same_buckets(const quantile_sketch& a, const quantile_sketch& b);

    double buckets_per_unit_;  // buckets per unit of index_of
    double first_index_;       // ⌊index_of(lowest)·buckets_per_unit_⌋
    std::size_t bucket_count_;  // buckets from lowest to highest
    std::vector<std::uint64_t> buckets_;  // empty until a sample falls into a bucket, then bucket_count_
    std::uint64_t count_ = 0;
    std::uint64_t zero_count_ = 0;
    std::uint64_t underflow_count_ = 0;
    std::uint64_t overflow_count_ = 0;
    double sum_ = 0.0;
    double sum_of_squares_ = 0.0;
    double min_;
    double max_;
};
