/*
 * Derives chi-square integrity factors from an integrity risk and scales a North-East-Down
 * position covariance into spatial, horizontal and vertical protection levels.
 */
#include "protection_level.h"

#include <cmath>

#include "quantiles.h"

integrity_factors integrity_factors::of_risk(double integrity_risk) {
    integrity_factors k;
    // A risk of 0 or 1 has no quantile, so value_or leaves the factor 0, which
    // protection_levels_of refuses.
    k.vertical = quantiles::chi_square_bisected(1.0 - integrity_risk, 1).value_or(0.0);
    k.horizontal = quantiles::chi_square_bisected(1.0 - integrity_risk, 2).value_or(0.0);
    k.spatial = quantiles::chi_square_bisected(1.0 - integrity_risk, 3).value_or(0.0);
    return k;
}

bool protection_levels_of(const Eigen::Matrix3d& C, const Eigen::Matrix3d& L, const integrity_factors& k,
                          protection_levels& levels) {
    if (!(k.vertical > 0.0 && k.horizontal > 0.0 && k.spatial > 0.0)) return false;
    levels.G = k.spatial * C;
    levels.G_factor = std::sqrt(k.spatial) * L;
    // The larger eigenvalue of the symmetric 2×2 block [a b; b c].
    const double a = C(0, 0);
    const double b = C(0, 1);
    const double c = C(1, 1);
    // Example: a = 4, c = 1, b = 0 gives 2.5 + √2.25 = 4, the larger variance.
    const double largest = 0.5 * (a + c) + std::sqrt(0.25 * (a - c) * (a - c) + b * b);
    levels.horizontal = std::sqrt(k.horizontal * largest);
    levels.vertical = std::sqrt(k.vertical * C(2, 2));
    return true;
}
