/*
 * Computes χ² quantiles in two ways and the standard normal quantile. chi_square asks Boost.Math
 * directly. chi_square_bisected halves a bracket on Boost's χ² CDF and keeps its lower end, or
 * returns nothing when the bracket shows no sign change. normal uses Acklam's rational
 * approximation: one rational in (p − 0.5)² in the centre and a tail rational in √(−2·ln p),
 * mirrored for the upper tail.
 */
#include "quantiles.h"

#include <boost/math/distributions/chi_squared.hpp>

#include <cmath>
#include <limits>

#include "contract.h"

namespace {

// Coefficients of the rational approximation published by P. J. Acklam.
constexpr double a1 = -3.969683028665376e+01;
constexpr double a2 = 2.209460984245205e+02;
constexpr double a3 = -2.759285104469687e+02;
constexpr double a4 = 1.383577518672690e+02;
constexpr double a5 = -3.066479806614716e+01;
constexpr double a6 = 2.506628277459239e+00;

constexpr double b1 = -5.447609879822406e+01;
constexpr double b2 = 1.615858368580409e+02;
constexpr double b3 = -1.556989798598866e+02;
constexpr double b4 = 6.680131188771972e+01;
constexpr double b5 = -1.328068155288572e+01;

constexpr double c1 = -7.784894002430293e-03;
constexpr double c2 = -3.223964580411365e-01;
constexpr double c3 = -2.400758277161838e+00;
constexpr double c4 = -2.549732539343734e+00;
constexpr double c5 = 4.374664141464968e+00;
constexpr double c6 = 2.938163982698783e+00;

constexpr double d1 = 7.784695709041462e-03;
constexpr double d2 = 3.224671290700398e-01;
constexpr double d3 = 2.445134137142996e+00;
constexpr double d4 = 3.754408661907416e+00;

// Below p_low the tail rational applies, above p_high its mirror, and between them the central
// one.
constexpr double p_low = 0.02425;
constexpr double p_high = 1.0 - p_low;

/// The tail approximation for q = √(−2·ln(tail probability)); negative (the lower tail).
double lower_tail(double q) {
    return (((((c1 * q + c2) * q + c3) * q + c4) * q + c5) * q + c6) /
           ((((d1 * q + d2) * q + d3) * q + d4) * q + 1.0);
}

}  // namespace

namespace quantiles {

double chi_square(double p, int n) { return boost::math::quantile(boost::math::chi_squared(n), p); }

std::optional<double> chi_square_bisected(double p, int n) {
    PS_REQUIRE_STATED(0 <= p, "0 <= prob");
    PS_REQUIRE_STATED(p <= 1.0, "prob <= 1.0");
    PS_REQUIRE(1 <= n);

    const boost::math::chi_squared distribution(n);
    const auto f = [&distribution, p](double x) { return boost::math::cdf(distribution, x) - p; };

    const double x1 = 0.0;
    const double x2 = 1000.0 * n;
    const double f1 = f(x1);
    const double f2 = f(x2);
    // A product ≥ 0 means both ends lie on the same side of p; p = 0 already makes f(0) = −p zero.
    if (f1 * f2 >= 0.0) return std::nullopt;

    // rtb always keeps a point with f ≤ 0, so the result is at or below the root.
    double rtb = f1 < 0.0 ? x1 : x2;
    double dx = f1 < 0.0 ? x2 - x1 : x1 - x2;
    for (int halving = 0; halving < 4000; ++halving) {
        dx *= 0.5;
        const double x_mid = rtb + dx;
        const double f_mid = f(x_mid);
        if (f_mid <= 0.0) rtb = x_mid;
        // The width starts at 1000·n and halves each pass. For n = 3, 3000/2²² ≈ 0.00072 is the
        // first width under 0.001, so the search takes 22 passes.
        if (std::fabs(dx) < 0.001 || f_mid == 0.0) return rtb;
    }
    return std::nullopt;
}

double normal(double p) {
    if (std::isnan(p)) return p;
    if (p <= 0.0) return -std::numeric_limits<double>::infinity();
    if (p >= 1.0) return std::numeric_limits<double>::infinity();

    if (p < p_low) return lower_tail(std::sqrt(-2.0 * std::log(p)));
    if (p > p_high) return -lower_tail(std::sqrt(-2.0 * std::log(1.0 - p)));

    // q times a rational in q² is odd in q, so 1 − p gives the negated value of p, and p = 0.5
    // gives exactly 0.
    const double q = p - 0.5;
    const double t = q * q;
    return (((((a1 * t + a2) * t + a3) * t + a4) * t + a5) * t + a6) * q /
           (((((b1 * t + b2) * t + b3) * t + b4) * t + b5) * t + 1.0);
}

}  // namespace quantiles
