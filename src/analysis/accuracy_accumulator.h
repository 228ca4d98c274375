#pragma once

#include <cstdint>

#include <Eigen/Core>

#include "analysis/quantile_sketch.h"

/// How well the stated position covariance of the input matches its errors against the reference, over
/// the compared epochs whose covariance is positive definite. Plain counts and sums, so that the
/// figures of several runs combine by adding.
struct covariance_consistency {
    /// χ²₃(0.95) = 7.8147: the NEES bound that 95 % of the epochs of an honest filter stay within.
    static double chi_square_3_95();
    /// χ²₂(0.95) = −2·ln 0.05 = 5.9915, the same bound for the horizontal NEES.
    static double chi_square_2_95();

    std::uint64_t epochs = 0;                 ///< epochs that entered the figures below
    std::uint64_t not_positive_definite = 0;  ///< compared epochs left out: no positive definite covariance
    double nees_sum = 0.0;                    ///< Σ dᵀ·C⁻¹·d
    std::uint64_t nees_within_95 = 0;         ///< epochs with NEES ≤ χ²₃(0.95)
    double horizontal_nees_sum = 0.0;         ///< Σ of the NEES of the horizontal 2×2 block
    std::uint64_t horizontal_nees_within_95 = 0;  ///< epochs with horizontal NEES ≤ χ²₂(0.95)
    /// within_sigma[axis][k − 1]: epochs with |d_axis| ≤ k·σ_axis, k = 1, 2, 3; axes north, east, vertical.
    std::uint64_t within_sigma[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

    /// Mean NEES (3 for an honest filter); 0 without epochs.
    double nees_mean() const { return epochs ? nees_sum / static_cast<double>(epochs) : 0.0; }
    /// Mean horizontal NEES (2 for an honest filter); 0 without epochs.
    double horizontal_nees_mean() const { return epochs ? horizontal_nees_sum / static_cast<double>(epochs) : 0.0; }
    /// Share of the epochs counted by n (0..1); 0 without epochs.
    double fraction(std::uint64_t n) const { return epochs ? static_cast<double>(n) / static_cast<double>(epochs) : 0.0; }
};

/// The error distributions of the compared epochs and the consistency of the stated covariance: what the
/// accuracy summary reports. One quantile sketch per quantity, so that its memory does not grow with the
/// number of epochs; every add is O(1) and allocates nothing.
///
/// Axes: position and velocity errors come as (north, east, vertical) components, the vertical one down
/// or up; only the magnitudes enter the distributions.
class accuracy_accumulator {
public:
    /// Position error d (m) of one compared epoch: horizontal √(dN² + dE²), vertical |dV|, 3D |d|,
    /// |dN| and |dE|.
    void add_position(const Eigen::Vector3d& d);
    /// The consistency of covariance C (m², on the axes of d) with error d (m). L is the factor (C = L·Lᵀ) of
    /// the epoch's positive-definiteness decision (positive_definite_factor of the matrix layer, the one
    /// that also decides the protection level), or null when C was found not positive definite: such a C
    /// is counted and left out.
    /// Returns the epoch's NEES dᵀ·C⁻¹·d, NaN when C was left out.
    double add_consistency(const Eigen::Vector3d& d, const Eigen::Matrix3d& C, const Eigen::Matrix3d* L);
    /// Velocity error dv (m/s): horizontal √(dv1² + dv2²), vertical |dv3| and 3D |dv|.
    void add_velocity(const Eigen::Vector3d& dv);
    /// Attitude differences (deg): |heading|, |pitch|, |roll| and the rotation angle `total` ≥ 0.
    void add_attitude(double heading, double pitch, double roll, double total);

    const quantile_sketch& position_horizontal() const { return position_[0]; }
    const quantile_sketch& position_vertical() const { return position_[1]; }
    const quantile_sketch& position_3d() const { return position_[2]; }
    const quantile_sketch& position_north() const { return position_[3]; }
    const quantile_sketch& position_east() const { return position_[4]; }
    const quantile_sketch& velocity_horizontal() const { return velocity_[0]; }
    const quantile_sketch& velocity_vertical() const { return velocity_[1]; }
    const quantile_sketch& velocity_3d() const { return velocity_[2]; }
    const quantile_sketch& attitude_heading() const { return attitude_[0]; }
    const quantile_sketch& attitude_pitch() const { return attitude_[1]; }
    const quantile_sketch& attitude_roll() const { return attitude_[2]; }
    const quantile_sketch& attitude_total() const { return attitude_[3]; }
    const covariance_consistency& consistency() const { return consistency_; }

private:
    quantile_sketch position_[5];
    quantile_sketch velocity_[3];
    quantile_sketch attitude_[4];
    covariance_consistency consistency_;
};
