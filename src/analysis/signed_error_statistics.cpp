/*
 * Accumulates, per enabled group and axis, the signed differences of compared epochs, with the
 * sums needed for mean, spread and lag-one autocorrelation. begin_comparison takes the data gap
 * rule and breaks the chain, and not_compared breaks it too, so pairs only join consecutive
 * compared epochs with no gap between them. get turns the sums into a component and corrects the
 * count for autocorrelation before testing for a bias.
 */
#include "analysis/signed_error_statistics.h"

#include <algorithm>
#include <cmath>

#include "plan/run_plan.h"

signed_error_statistics::signed_error_statistics(const run_plan& plan) {
    const pathscore_options& options = plan.options();
    // A group is accumulated only when the plan compares and its option is on.
    on_[position] = plan.comparing() && options.ext_position_stat_ON_;
    on_[velocity] = plan.comparing() && options.ext_velocity_stat_ON_;
    on_[attitude] = plan.comparing() && options.ext_attitude_stat_ON_;
}

void signed_error_statistics::begin_comparison(const data_gap_rule& gaps) {
    gaps_ = gaps;
    chained_ = false;
}

void signed_error_statistics::sums::add(double x, bool follows) {
    if (count == 0) {
        // The first sample becomes the shift, so the sums hold x − shift and stay small for values
        // far from zero, which limits cancellation in the variance.
        shift = x;
        min = max = x;
    }
    const double y = x - shift;
    if (follows && count > 0) {
        // pair_firsts and pair_seconds let get centre the pair products on the mean afterwards.
        ++pairs;
        pair_products += previous * y;
        pair_firsts += previous;
        pair_seconds += y;
    }
    ++count;
    sum += y;
    sum_of_squares += y * y;
    min = std::min(min, x);
    max = std::max(max, x);
    previous = y;
}

void signed_error_statistics::take(const tPVA_epoch& d) {
    // A pair is two compared epochs in a row with no data gap between them.
    const bool follows = chained_ && !gaps_.is_gap(d.time - last_time_);
    const double* values[3] = {d.pos, d.vel, d.att};
    for (int g = 0; g < 3; ++g)
        if (on_[g])
            for (int k = 0; k < 3; ++k) sums_[g][k].add(values[g][k], follows);
    chained_ = true;
    last_time_ = d.time;
}

void signed_error_statistics::compared(const compared_epoch& c) {
    if (c.differences != nullptr) take(*c.differences);
}

void signed_error_statistics::not_compared(const tPVA_epoch& E) {
    (void)E;
    chained_ = false;
}

double signed_error_statistics::effective_count(std::uint64_t n, double r1) {
    const double count = static_cast<double>(n);
    if (n == 0) return 0.0;
    const double r = std::clamp(r1, 0.0, 1.0);
    // n(1 − r)/(1 + r), kept within [1, n]: n = 100 and r = 0.5 give 33.3, while a negative r is
    // clamped to 0 and gives n.
    return std::clamp(count * (1.0 - r) / (1.0 + r), 1.0, count);
}

bool signed_error_statistics::is_bias(double mean, double std, double rms, double effective_count) {
    if (!(effective_count > 0.0)) return false;
    const double magnitude = std::fabs(mean);
    // With mean 0.5, std 1 and an effective count of 100, 0.5 > 0.3 and 0.5 > 0.1 · 1.118, so this
    // is a bias.
    return magnitude > 3.0 * std / std::sqrt(effective_count) && magnitude > 0.1 * rms;
}

signed_error_statistics::component signed_error_statistics::get(group g, int k) const {
    const sums& s = sums_[g][k];
    component c;
    c.count = s.count;
    if (s.count == 0) return c;
    const double n = static_cast<double>(s.count);
    const double shifted_mean = s.sum / n;
    // Clamped at 0 because rounding can make this difference slightly negative for nearly constant
    // values.
    const double variance = std::max(0.0, s.sum_of_squares / n - shifted_mean * shifted_mean);
    c.mean = s.shift + shifted_mean;
    c.std = std::sqrt(variance);
    c.rms = std::sqrt(variance + c.mean * c.mean);
    c.min = s.min;
    c.max = s.max;
    if (s.pairs > 0 && variance > 0.0) {
        // r₁ = Σ (x_i − m)(x_{i+1} − m) / Σ (x_i − m)², the pairs taken within runs of consecutive epochs.
        const double pairs = static_cast<double>(s.pairs);
        // Σ(a − m)(b − m) = Σab − m(Σa + Σb) + pairs·m², with m the shifted mean; dividing by
        // n·variance = Σ(x − m)² gives r₁.
        const double covariance = s.pair_products - shifted_mean * (s.pair_firsts + s.pair_seconds) +
                                  pairs * shifted_mean * shifted_mean;
        c.lag1_autocorrelation = std::clamp(covariance / (n * variance), -1.0, 1.0);
    }
    c.effective_count = effective_count(s.count, c.lag1_autocorrelation);
    c.bias = is_bias(c.mean, c.std, c.rms, c.effective_count);
    return c;
}
