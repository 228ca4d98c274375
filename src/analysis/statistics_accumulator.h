#pragma once

/// Running statistics of one scalar quantity: mean, population variance, maximum and minimum, updated
/// one sample at a time without storing the samples. Welford's update runs on the deviations from the
/// first sample, so samples that share a large offset (positions near 1e6 m with millimetre noise, times
/// near 1e9 s) keep their variance to nearly full precision. Every MEAN, STD, RMS, MAX, MIN and
/// RANGE figure of the reports comes from one of these. A plain value: copies are independent.
class statistics_accumulator {
public:
    /// Takes sample x as the n-th sample (n ≥ 1) of the quantity. n is the count of the owner (epoch
    /// count, compared-epochs count) for accumulators that keep no count of their own.
    void add_sample(double x, int n);
    /// Counts one more sample in this accumulator's own count, then takes x as that sample.
    void add_counted_sample(double x);

    /// Samples taken through add_counted_sample (0 for accumulators fed by their owner's count).
    int get_count() const { return count_; }
    /// True until the first sample; max and min are 0.0 until then.
    bool is_empty() const { return first_max_; }
    /// Running mean, in the unit of the samples.
    double get_mean() const { return shift_ + mean_; }
    /// Population variance (divided by the number of samples), in the unit of the samples squared.
    double get_variance() const { return variance_; }
    /// Standard deviation √variance.
    double get_std() const;
    /// Root mean square √(mean² + variance), the square root of the mean of the squared samples.
    double get_rms() const;
    /// Largest sample (0.0 before the first sample).
    double get_max() const { return max_; }
    /// Smallest sample (0.0 before the first sample).
    double get_min() const { return min_; }
    /// max − min (0.0 before the first sample).
    double get_range() const { return max_ - min_; }

private:
    int count_ = 0;
    bool first_max_ = true;
    bool first_min_ = true;
    double shift_ = 0.0;  // the first sample; mean_ is the mean of the samples minus shift_
    double mean_ = 0.0;
    double variance_ = 0.0;
    double max_ = 0.0;
    double min_ = 0.0;
};

