#pragma once

#include <Eigen/Core>

/// The integrity factors χ²ₙ(1 − integrity_risk) that scale a position covariance into protection levels,
/// one per number n of axes bounded together (dimensionless).
struct integrity_factors {
    double vertical = 0.0;    ///< n = 1: the Down axis alone
    double horizontal = 0.0;  ///< n = 2: North and East
    double spatial = 0.0;     ///< n = 3: North, East and Down

    /// The factors of integrity risk 0 ≤ risk ≤ 1, from quantiles::chi_square_bisected(1 − risk, n): 0 each
    /// for a risk of 0 or 1, whose quantile does not exist, which leaves no protection level. Throws the
    /// quantile's precondition violation for a risk outside [0, 1].
    static integrity_factors of_risk(double integrity_risk);
    /// The factor of n = 1, 2 or 3 axes.
    double of_axes(int n) const { return n == 1 ? vertical : n == 2 ? horizontal : spatial; }
};

/// The protection levels of one epoch: what its stated position covariance C (m², on North, East, Down
/// axes) bounds with the run's integrity risk. One definition per quantity, used by the availability test,
/// the integrity records, the Stanford diagrams of the page and the names the summary and the page give.
struct protection_levels {
    /// The 3D availability test's protection-level matrix G = χ²₃(1 − risk)·C (m²), the error ellipsoid
    /// that the test requires to hold the squared errors and to lie inside the alarm-limit matrix H.
    Eigen::Matrix3d G = Eigen::Matrix3d::Zero();
    /// Lower-triangular L with G = L·Lᵀ: √χ²₃ times the factor of C's positive-definiteness decision.
    Eigen::Matrix3d G_factor = Eigen::Matrix3d::Zero();
    /// The horizontal protection level of the horizontal Stanford diagram (m): √(χ²₂(1 − risk)·λmax(C_NE)),
    /// the largest semi-axis of the horizontal error ellipse, C_NE the North-East block of C.
    double horizontal = 0.0;
    /// The vertical protection level of the vertical Stanford diagram (m): √(χ²₁(1 − risk)·C_DD).
    double vertical = 0.0;
};

/// Whether an epoch whose covariance C (m², North, East, Down) was found positive definite, with factor L
/// (C = L·Lᵀ, from positive_definite_factor), has protection levels under factors k: every factor must be
/// positive (an integrity risk of 0 or 1 gives none). When true, *levels receives them.
bool protection_levels_of(const Eigen::Matrix3d& C, const Eigen::Matrix3d& L, const integrity_factors& k,
                          protection_levels& levels);
