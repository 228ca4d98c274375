/*
 * Checks redundancy_parameter on its own. set_type_errors fixes the non-centrality δ0. Each later
 * process(r, …) call returns the controllability δ0·√(1/r) and the sensitivity δ0·√((1 − r)/r)
 * through its reference arguments, and adds r and both results to three separate accumulators.
 * Until type errors are set, process and each getter checked here throw.
 */
#include "analysis/redundancy_parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "e_any.h"

namespace {

// Φ⁻¹(0.9995) + Φ⁻¹(0.8) from published normal tables.
constexpr double delta0_alpha_0001_beta_02 = 3.290526731491926 + 0.8416212335729143;

TEST(redundancy_parameter, non_centrality_from_type_errors) {
    redundancy_parameter p;
    EXPECT_FALSE(p.is_type_errors_set());
    p.set_type_errors(0.001, 0.2);
    EXPECT_TRUE(p.is_type_errors_set());
    EXPECT_DOUBLE_EQ(p.get_type_I_error_probability(), 0.001);
    EXPECT_DOUBLE_EQ(p.get_type_II_error_probability(), 0.2);
    // δ0 is checked to four decimals and again against the sum of the normal quantiles at 1 − α/2
    // and 1 − β.
    EXPECT_NEAR(p.get_non_centrality(), 4.1321, 0.5e-4);
    EXPECT_NEAR(p.get_non_centrality(), delta0_alpha_0001_beta_02, 1e-8);
}

struct process_case {
    double r;
    double controllability_over_delta0;  // √(1/r)
    double sensitivity_over_delta0;      // √((1 − r)/r)
};

// r = 0.04 gives √(1/0.04) = 5 and √(0.96/0.04) = √24. r = 1 gives a sensitivity of 0.
const process_case process_cases[] = {
    {1.0, 1.0, 0.0},
    {0.25, 2.0, std::sqrt(3.0)},
    {0.5, std::sqrt(2.0), 1.0},
    {0.04, 5.0, std::sqrt(24.0)},
};

TEST(redundancy_parameter, controllability_and_sensitivity) {
    for (const process_case& c : process_cases) {
        redundancy_parameter p;
        p.set_type_errors(0.001, 0.2);
        const double delta0 = p.get_non_centrality();
        // Both start at −1, so a process call that left them unwritten fails the comparisons
        // below.
        double controllability = -1.0;
        double sensitivity = -1.0;
        p.process(c.r, controllability, sensitivity);
        EXPECT_NEAR(controllability, c.controllability_over_delta0 * delta0, 1e-12) << "r = " << c.r;
        EXPECT_NEAR(sensitivity, c.sensitivity_over_delta0 * delta0, 1e-12) << "r = " << c.r;
    }
}

TEST(redundancy_parameter, accumulates_its_three_quantities_with_own_counts) {
    redundancy_parameter p;
    p.set_type_errors(0.001, 0.2);
    const double delta0 = p.get_non_centrality();
    double c = 0.0;
    double s = 0.0;
    // The samples r = 1 and r = 0.25 give a redundancy mean of 0.625, controllabilities δ0 and 2δ0
    // (mean 1.5δ0), and sensitivities 0 and √3·δ0.
    p.process(1.0, c, s);
    p.process(0.25, c, s);

    const statistics_accumulator redundancy = p.get_redundancy();
    EXPECT_EQ(redundancy.get_count(), 2);
    EXPECT_DOUBLE_EQ(redundancy.get_mean(), 0.625);
    EXPECT_DOUBLE_EQ(redundancy.get_max(), 1.0);
    EXPECT_DOUBLE_EQ(redundancy.get_min(), 0.25);

    const statistics_accumulator controllability = p.get_controllability();
    EXPECT_EQ(controllability.get_count(), 2);
    EXPECT_NEAR(controllability.get_mean(), 1.5 * delta0, 1e-12);
    EXPECT_NEAR(controllability.get_max(), 2.0 * delta0, 1e-12);
    EXPECT_NEAR(controllability.get_min(), delta0, 1e-12);

    const statistics_accumulator sensitivity = p.get_sensitivity();
    EXPECT_EQ(sensitivity.get_count(), 2);
    EXPECT_NEAR(sensitivity.get_max(), std::sqrt(3.0) * delta0, 1e-12);
    EXPECT_DOUBLE_EQ(sensitivity.get_min(), 0.0);
}

TEST(redundancy_parameter, zero_redundancy_gives_infinite_factors) {
    redundancy_parameter p;
    p.set_type_errors(0.01, 0.1);
    double c = 0.0;
    double s = 0.0;
    // r = 0 divides by zero in both formulas, giving +∞ for each, and the infinity is accumulated
    // rather than refused.
    p.process(0.0, c, s);
    EXPECT_EQ(c, std::numeric_limits<double>::infinity());
    EXPECT_EQ(s, std::numeric_limits<double>::infinity());
    EXPECT_EQ(p.get_controllability().get_max(), std::numeric_limits<double>::infinity());
}

TEST(redundancy_parameter, use_before_type_errors_are_set_throws) {
    redundancy_parameter p;
    double c = 0.0;
    double s = 0.0;
    // Each call must throw e_any with exactly this description. A call that returns records a
    // failure, but the remaining calls still run.
    auto expect_not_set = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const e_any& e) {
            EXPECT_EQ(e._description(), "Type error values not set.");
        }
    };
    expect_not_set([&] { p.process(0.5, c, s); });
    expect_not_set([&] { p.get_redundancy(); });
    expect_not_set([&] { p.get_controllability(); });
    expect_not_set([&] { p.get_sensitivity(); });
    expect_not_set([&] { p.get_non_centrality(); });
}

}  // namespace
