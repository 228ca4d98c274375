#include "quantiles.h"

#include <gtest/gtest.h>

#include <boost/math/distributions/normal.hpp>

#include "e_any.h"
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

TEST(normal_quantile, known_quantiles) {
    for (const quantile_case& c : quantile_cases) {
        EXPECT_NEAR(quantiles::normal(c.p), c.x, 1e-8) << "p = " << c.p;
    }
}

TEST(normal_quantile, relative_error_bound_over_the_whole_range) {
    // The approximation promises a relative error below 1.15e-9 everywhere; checked against an
    // independent, fully converged quantile on a fine grid and deep in both tails.
    const boost::math::normal normal;
    auto check = [&](double p) {
        const double truth = boost::math::quantile(normal, p);
        const double x = quantiles::normal(p);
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

TEST(normal_quantile, region_limits_join_and_tails_are_symmetric) {
    for (double limit : {0.02425, 0.97575}) {
        EXPECT_NEAR(quantiles::normal(std::nextafter(limit, 0.0)), quantiles::normal(std::nextafter(limit, 1.0)),
                    1e-8)
            << "limit " << limit;
    }
    // Probabilities whose complement 1 − p is exact in double precision.
    for (double p : {std::ldexp(1.0, -30), std::ldexp(1.0, -10), 0.001, 0.02, 0.3}) {
        EXPECT_NEAR(quantiles::normal(p), -quantiles::normal(1.0 - p), 1e-8) << "p = " << p;
    }
}

TEST(normal_quantile, outside_the_open_interval_gives_the_limits) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(quantiles::normal(0.0), -inf);
    EXPECT_EQ(quantiles::normal(-0.5), -inf);
    EXPECT_EQ(quantiles::normal(1.0), inf);
    EXPECT_EQ(quantiles::normal(2.0), inf);
    EXPECT_TRUE(std::isnan(quantiles::normal(std::numeric_limits<double>::quiet_NaN())));
}

// χ² quantiles against independent truth: −2·ln(1 − p) for two degrees of freedom, the square of the normal
// quantile of (1 + p)/2 for one, published tables for three.
TEST(chi_square_quantile, known_quantiles_and_the_bisected_ones_below_them) {
    struct row {
        double p;
        int n;
        double expected;
        double tolerance;
    };
    const row rows[] = {
        {0.95, 2, -2.0 * std::log(0.05), 1e-14},
        {1.0 - 1e-7, 2, -2.0 * std::log(1e-7), 1e-8},  // 1 − 1e-7 is itself rounded by 1e-17
        {0.5, 2, 2.0 * std::log(2.0), 1e-15},
        {0.95, 1, 3.841458820694124, 1e-14},  // 1.959963984540054²
        {0.95, 3, 7.814727903251178, 1e-14},
        {0.999, 3, 16.26623619623813, 1e-12},
        {1.0 - 1e-7, 3, 35.40575158101893, 1e-8},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.p << ", " << r.n);
        const double exact = quantiles::chi_square(r.p, r.n);
        EXPECT_NEAR(exact, r.expected, r.tolerance);
        const double bisected = quantiles::chi_square_bisected(r.p, r.n).value();
        EXPECT_LE(bisected, exact);
        EXPECT_GT(bisected, exact - 0.001);
    }
    // The NEES bounds of the accuracy summary: the tables' values within a few units in the last place.
    EXPECT_NEAR(quantiles::chi_square(0.95, 3), 7.814727903251178, 4e-15);
    EXPECT_NEAR(quantiles::chi_square(0.95, 2), 5.991464547107982, 4e-15);
}

TEST(chi_square_quantile, bisection_without_a_sign_change_or_out_of_range) {
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(quantiles::chi_square_bisected(0.0, n), std::nullopt);
        EXPECT_EQ(quantiles::chi_square_bisected(1.0, n), std::nullopt);
    }
    const auto contract_of = [](double p, int n) {
        try {
            quantiles::chi_square_bisected(p, n);
        } catch (const e_bs_precondition_violation& v) {
            return v._contract();
        }
        return std::string("no violation");
    };
    EXPECT_EQ(contract_of(-0.1, 2), "0 <= prob");
    EXPECT_EQ(contract_of(1.5, 2), "prob <= 1.0");
    EXPECT_EQ(contract_of(0.5, 0), "1 <= n");
}

}  // namespace
