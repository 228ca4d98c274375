#pragma once

#include <cstdint>

#include "analysis/epoch_sink.h"

class run_plan;

/// The signed errors (input less reference) of the compared epochs, component by component: position on
/// the output axes (m), velocity (m/s), heading, pitch and roll (deg). Beside the mean, the spread and the
/// extremes it keeps the lag-1 autocorrelation of each component over runs of consecutive compared
/// epochs, from which the effective sample count of the bias test is taken. Fed through the epoch sink;
/// O(1) per epoch, no allocation.
class signed_error_statistics : public epoch_sink {
public:
    /// The groups of components.
    enum group { position = 0, velocity = 1, attitude = 2 };

    /// One signed component.
    struct component {
        std::uint64_t count = 0;
        double mean = 0.0;
        double std = 0.0;  ///< population standard deviation
        double rms = 0.0;
        double min = 0.0;
        double max = 0.0;
        /// Lag-1 autocorrelation over pairs of consecutive compared epochs (0 without a pair or a spread).
        double lag1_autocorrelation = 0.0;
        /// count·(1 − r₁)/(1 + r₁) with r₁ the lag-1 autocorrelation taken as 0 when negative, at least 1.
        double effective_count = 0.0;
        /// |mean| > 3·std/√effective_count and |mean| > 10 % of the RMS.
        bool bias = false;
    };

    signed_error_statistics() = default;
    /// Which groups are compared, from the run's plan.
    explicit signed_error_statistics(const run_plan& plan);

    void begin_comparison(const data_gap_rule& gaps) override;
    void compared(const compared_epoch& c) override;
    void not_compared(const tPVA_epoch& E) override;

    /// Whether a group is compared in this run.
    bool has(group g) const { return on_[g]; }
    /// Component k (0..2) of group g, with the figures of the epochs seen so far.
    component get(group g, int k) const;

    /// The bias test on its own: mean, population std, RMS and effective sample count.
    static bool is_bias(double mean, double std, double rms, double effective_count);
    /// The effective sample count of n correlated samples with lag-1 autocorrelation r1.
    static double effective_count(std::uint64_t n, double r1);

private:
    struct sums {
        std::uint64_t count = 0;
        double shift = 0.0;  // the first sample: the sums are of x − shift
        double sum = 0.0;
        double sum_of_squares = 0.0;
        double min = 0.0;
        double max = 0.0;
        std::uint64_t pairs = 0;
        double pair_products = 0.0;  // Σ (x_i − shift)(x_{i+1} − shift)
        double pair_firsts = 0.0;    // Σ (x_i − shift) over the first of each pair
        double pair_seconds = 0.0;   // Σ (x_{i+1} − shift) over the second
        double previous = 0.0;       // x − shift of the last sample
        void add(double x, bool follows);
    };

    void take(const tPVA_epoch& d);

    bool on_[3] = {false, false, false};
    sums sums_[3][3];
    data_gap_rule gaps_;
    bool chained_ = false;  // the last epoch was compared: the next compared one forms a pair with it
    double last_time_ = 0.0;
};
