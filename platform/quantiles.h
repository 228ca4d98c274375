#pragma once

#include <optional>

/// Quantiles of the χ² and the standard normal distributions: the one home of the statistics the system
/// takes bounds and factors from.
namespace quantiles {

/// The χ² quantile with n ≥ 1 degrees of freedom: the x ≥ 0 with P(χ²ₙ ≤ x) = p, for 0 < p < 1 (Boost.Math,
/// to the last bits). χ²₃(0.95) = 7.8147279, χ²₂(0.95) = −2·ln 0.05 = 5.9914645.
double chi_square(double p, int n);

/// The χ² quantile as the integrity factors have always had it: bisection of P(χ²ₙ ≤ x) = p over
/// [0, 1000·n] down to an interval below 0.001, giving the lower end, at most 0.001 below chi_square(p, n).
/// None when the bracket holds no sign change (p = 0 or p = 1). The integrity records print the factors'
/// consequences to 12 decimals, so the exact quantile would change them (by up to 2e-5 of their value).
/// Throws e_bs_precondition_violation "0 <= prob", "prob <= 1.0" or "1 <= n" when p or n is out of range.
std::optional<double> chi_square_bisected(double p, int n);

/// The standard normal quantile: the x with Φ(x) = p, 0 < p < 1, by P. J. Acklam's rational approximation
/// without its refinement step (relative error below 1.15e-9); p ≤ 0 gives −∞, p ≥ 1 gives +∞, NaN gives
/// NaN. The redundancies records print its consequences to 11 significant digits, which the exact
/// quantile would change in the tenth, so the approximation stays.
double normal(double p);

}  // namespace quantiles
