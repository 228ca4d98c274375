#pragma once

/// Quantile of the standard normal distribution: the x with Φ(x) = p, for a probability 0 < p < 1.
/// A rational approximation in three regions (lower tail below 0.02425, central part, upper tail above
/// 0.97575) whose relative error is below 1.15e-9 over the whole range; no refinement step follows it.
/// p ≤ 0 gives −∞, p ≥ 1 gives +∞ (the limits of the quantile) and a NaN gives NaN.
double inverse_normal_cdf(double p);
