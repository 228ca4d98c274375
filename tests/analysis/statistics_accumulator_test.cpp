/*
 * Checks a running accumulator of mean, population variance, STD, RMS, maximum, minimum and range
 * against figures worked by hand. Samples are fed either with a count supplied by the caller,
 * starting at 1 and rising by one per sample, or through add_counted_sample, which keeps its own
 * count. The cases cover an empty accumulator, short and constant series, mixed signs, large
 * offsets where precision matters, and a count below one, which must throw.
 */
#include "analysis/statistics_accumulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "e_any.h"

namespace {

/// Feeds the samples with counts 1, 2, … as an owner would.
statistics_accumulator accumulate(const std::vector<double>& samples) {
    statistics_accumulator a;
    int n = 0;
    // Pre-incrementing gives the first sample count 1, the numbering add_counted_sample keeps for
    // itself.
    for (double x : samples) a.add_sample(x, ++n);
    return a;
}

struct series_case {
    const char* name;
    std::vector<double> samples;
    // Variances divide by n. For example, signs mixed has mean −0.75 and squared deviations 5.0625
    // + 33.0625 + 39.0625 + 7.5625 = 84.75, and 84.75 / 4 = 21.1875.
    double mean, variance, max, min;
};

// Expected figures worked out by hand with the population variance (divide by n).
const series_case series_cases[] = {
    {"one sample", {3.5}, 3.5, 0.0, 3.5, 3.5},
    {"two samples", {1.0, 2.0}, 1.5, 0.25, 2.0, 1.0},
    {"constant", std::vector<double>(1000, 7.25), 7.25, 0.0, 7.25, 7.25},
    {"signs mixed", {-3.0, 5.0, -7.0, 2.0}, -0.75, 21.1875, 5.0, -7.0},
    {"one negative sample", {-4.0}, -4.0, 0.0, -4.0, -4.0},
};

}  // namespace

TEST(statistics_accumulator, empty_accumulator_reports_zeros) {
    statistics_accumulator a;
    EXPECT_TRUE(a.is_empty());
    // With no sample there is nothing to divide by, yet each figure must come back as 0.
    EXPECT_EQ(a.get_count(), 0);
    EXPECT_EQ(a.get_mean(), 0.0);
    EXPECT_EQ(a.get_std(), 0.0);
    EXPECT_EQ(a.get_rms(), 0.0);
    EXPECT_EQ(a.get_range(), 0.0);
}

TEST(statistics_accumulator, series_with_hand_computed_figures) {
    for (const series_case& c : series_cases) {
        SCOPED_TRACE(c.name);
        const statistics_accumulator a = accumulate(c.samples);
        EXPECT_FALSE(a.is_empty());
        EXPECT_DOUBLE_EQ(a.get_mean(), c.mean);
        EXPECT_NEAR(a.get_variance(), c.variance, 1e-12);
        EXPECT_NEAR(a.get_std(), std::sqrt(c.variance), 1e-12);
        double squares = 0.0;  // the RMS from its definition, over the samples themselves
        for (const double x : c.samples) squares += x * x;
        // RMS has no expected column, so it is checked against its definition instead.
        EXPECT_NEAR(a.get_rms(), std::sqrt(squares / static_cast<double>(c.samples.size())), 1e-12);
        EXPECT_EQ(a.get_max(), c.max);
        EXPECT_EQ(a.get_min(), c.min);
        EXPECT_EQ(a.get_range(), c.max - c.min);
    }
}

TEST(statistics_accumulator, two_samples_give_the_population_figures) {
    // 1 then 2: variance 0.25 (not 0.125), STD 0.5, RMS √2.5 = √((1² + 2²)/2)
    const statistics_accumulator a = accumulate({1.0, 2.0});
    // The check is exact because 0.25 and 0.5 are exact binary values, so any rounding left by the
    // update fails it.
    EXPECT_EQ(a.get_variance(), 0.25);
    EXPECT_EQ(a.get_std(), 0.5);
    EXPECT_NEAR(a.get_rms(), 1.5811388300841898, 1e-15);
}

TEST(statistics_accumulator, constant_series_keeps_variance_exactly_zero) {
    // A hundred thousand equal, large values must give a variance of exactly 0, with no rounding
    // residue of either sign.
    const statistics_accumulator a = accumulate(std::vector<double>(100000, 1234567.891));
    EXPECT_EQ(a.get_variance(), 0.0);
    EXPECT_EQ(a.get_std(), 0.0);
    EXPECT_EQ(a.get_range(), 0.0);
}

TEST(statistics_accumulator, large_offset_keeps_six_significant_digits_of_std) {
    // Offsets 1e9 (and 1e6 m with millimetre noise): a sum-of-squares update loses every digit here.
    struct offset_case {
        double offset;
        double step;          // noise values are step · {−2, −1, 0, 1, 2}
        double expected_std;  // step · √2 (population variance of {−2..2} is 2)
    };
    const offset_case cases[] = {
        {1e9, 0.25, 0.25 * std::sqrt(2.0)},
        {1e9, 1.0 / 1024.0, std::sqrt(2.0) / 1024.0},
        {1e6, 0.001, 0.001 * std::sqrt(2.0)},
        {-1e6, 0.001, 0.001 * std::sqrt(2.0)},
    };
    for (const offset_case& c : cases) {
        SCOPED_TRACE(c.offset);
        statistics_accumulator a;
        int n = 0;
        for (int repeat = 0; repeat < 20000; ++repeat) {
            // Each round of −2, 1, 0, 2, −1 sums to zero, so every five samples bring the mean
            // back to the offset, with a population variance of 2 step².
            for (int k : {-2, 1, 0, 2, -1}) a.add_sample(c.offset + k * c.step, ++n);
        }
        // A relative tolerance of 1e-7 holds the STD to about six significant digits.
        EXPECT_NEAR(a.get_std(), c.expected_std, 1e-7 * c.expected_std);
        EXPECT_NEAR(a.get_mean(), c.offset, 4e-16 * std::fabs(c.offset));  // within 2 ulps
        EXPECT_EQ(a.get_max(), c.offset + 2 * c.step);
        EXPECT_EQ(a.get_min(), c.offset - 2 * c.step);
    }
}

TEST(statistics_accumulator, own_count_advances_with_each_counted_sample) {
    statistics_accumulator a;
    a.add_counted_sample(1.0);
    a.add_counted_sample(2.0);
    a.add_counted_sample(6.0);
    // The deviations from 3 are −2, −1 and 3, so the squares sum to 14 and the variance is 14 / 3.
    EXPECT_EQ(a.get_count(), 3);
    EXPECT_DOUBLE_EQ(a.get_mean(), 3.0);
    EXPECT_DOUBLE_EQ(a.get_variance(), 14.0 / 3.0);
}

TEST(statistics_accumulator, sample_count_below_one_is_a_contract_violation) {
    statistics_accumulator a;
    // A count of 0 breaks the rule that counts start at 1.
    EXPECT_THROW(a.add_sample(1.0, 0), e_bs_precondition_violation);
}
