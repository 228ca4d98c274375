#include "analysis/inverse_normal_cdf.h"

#include <gtest/gtest.h>

#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <limits>

namespace {

struct quantile_case {
    double p;
    double x;  // standard normal quantile, from published tables (16 significant digits)
};

// The approximation's relative error is at most 1.15e-9, so up to ~3.8e-9 in absolute terms at |x| ≈ 3.3;
// 1e-8 holds for every case below with a margin of about three.
const quantile_case quantile_cases[] = {
    {0.5, 0.0},
    {0.975, 1.959963984540054},
    {0.9995, 3.290526731491926},
    {0.001, -3.090232306167813},
    {0.8, 0.8416212335729143},
    {0.025, -1.959963984540054},
    {0.01, -2.326347874040841},
};

TEST(inverse_normal_cdf, known_quantiles) {
    for (const quantile_case& c : quantile_cases) {
        EXPECT_NEAR(inverse_normal_cdf(c.p), c.x, 1e-8) << "p = " << c.p;
    }
}

TEST(inverse_normal_cdf, relative_error_bound_over_the_whole_range) {
    // The approximation promises a relative error below 1.15e-9 everywhere; checked against an
    // independent, fully converged quantile on a fine grid and deep in both tails.
    const boost::math::normal normal;
    auto check = [&](double p) {
        const double truth = boost::math::quantile(normal, p);
        const double x = inverse_normal_cdf(p);
        if (truth == 0.0) {
            EXPECT_NEAR(x, 0.0, 1e-15);
        } else {
            EXPECT_LE(std::fabs(x - truth) / std::fabs(truth), 1.15e-9) << "p = " << p;
        }
    };
    for (int i = 1; i < 20000; ++i) check(i / 20000.0);
    for (int e = -300; e <= -2; ++e) {
        const double p = std::pow(10.0, e);
        check(p);
        if (1.0 - p < 1.0) check(1.0 - p);
    }
}

TEST(inverse_normal_cdf, region_limits_join_and_tails_are_symmetric) {
    for (double limit : {0.02425, 0.97575}) {
        EXPECT_NEAR(inverse_normal_cdf(std::nextafter(limit, 0.0)), inverse_normal_cdf(std::nextafter(limit, 1.0)),
                    1e-8)
            << "limit " << limit;
    }
    // Probabilities whose complement 1 − p is exact in double precision.
    for (double p : {std::ldexp(1.0, -30), std::ldexp(1.0, -10), 0.001, 0.02, 0.3}) {
        EXPECT_NEAR(inverse_normal_cdf(p), -inverse_normal_cdf(1.0 - p), 1e-8) << "p = " << p;
    }
}

TEST(inverse_normal_cdf, outside_the_open_interval_gives_the_limits) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(inverse_normal_cdf(0.0), -inf);
    EXPECT_EQ(inverse_normal_cdf(-0.5), -inf);
    EXPECT_EQ(inverse_normal_cdf(1.0), inf);
    EXPECT_EQ(inverse_normal_cdf(2.0), inf);
    EXPECT_TRUE(std::isnan(inverse_normal_cdf(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
