#include "protection_level.h"

#include <gtest/gtest.h>

#include <boost/math/distributions/chi_squared.hpp>

#include <cmath>

#include "matrix.h"

namespace {

Eigen::Matrix3d north_east_correlated(double sigma, double rho) {
    const double v = sigma * sigma;
    return Eigen::Matrix3d{{v, rho * v, 0.0}, {rho * v, v, 0.0}, {0.0, 0.0, v}};
}

// The factors are the χ² quantiles of 1 − risk found by bisection: never above the exact quantile, within
// 0.001 of it, and the risk they leave (the χ² tail beyond them, from Boost.Math) at least the risk asked.
TEST(protection_level, integrity_factors_are_the_bisected_quantiles) {
    const integrity_factors k = integrity_factors::of_risk(1e-7);
    const double exact[3] = {28.373987362798125, 32.236191302969353, 35.405751581018933};  // χ²ₙ(1 − 1e-7)
    for (int n = 1; n <= 3; ++n) {
        EXPECT_LE(k.of_axes(n), exact[n - 1]) << n;
        EXPECT_GT(k.of_axes(n), exact[n - 1] - 0.001) << n;
        const boost::math::chi_squared chi_square(n);
        EXPECT_GE(boost::math::cdf(boost::math::complement(chi_square, k.of_axes(n))), 1e-7) << n;
    }
    EXPECT_EQ(k.vertical, k.of_axes(1));
    EXPECT_EQ(k.horizontal, k.of_axes(2));
    EXPECT_EQ(k.spatial, k.of_axes(3));
}

// The levels against values worked by hand: the N-E block σ²·[1 ρ; ρ 1] has the larger eigenvalue σ²(1 + ρ).
TEST(protection_level, levels_of_a_covariance_by_hand) {
    const integrity_factors k = integrity_factors::of_risk(1e-7);
    const struct { double sigma, rho; } cases[] = {{0.1, 0.0}, {0.1, 0.5}, {2.0, -0.3}, {1e-4, 1.0 - 1e-9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sigma << " " << c.rho);
        const Eigen::Matrix3d C = north_east_correlated(c.sigma, c.rho);
        Eigen::Matrix3d L;
        ASSERT_TRUE(positive_definite_factor(C, L));
        protection_levels levels;
        ASSERT_TRUE(protection_levels_of(C, L, k, levels));
        EXPECT_NEAR(levels.horizontal, std::sqrt(k.horizontal * c.sigma * c.sigma * (1.0 + std::fabs(c.rho))),
                    1e-12 * levels.horizontal);
        EXPECT_NEAR(levels.vertical, std::sqrt(k.vertical) * c.sigma, 1e-14 * levels.vertical);
        EXPECT_TRUE(levels.G.isApprox(k.spatial * C, 1e-15));
        EXPECT_TRUE((levels.G_factor * levels.G_factor.transpose()).isApprox(levels.G, 1e-12));
    }
}

TEST(protection_level, none_for_an_integrity_risk_of_zero_or_one) {
    const Eigen::Matrix3d C = north_east_correlated(0.1, 0.0);
    Eigen::Matrix3d L;
    ASSERT_TRUE(positive_definite_factor(C, L));
    protection_levels levels;
    for (const double risk : {0.0, 1.0})
        EXPECT_FALSE(protection_levels_of(C, L, integrity_factors::of_risk(risk), levels)) << risk;
}

}  // namespace
