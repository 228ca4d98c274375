/*
 * Feeds each compared epoch's errors into per-quantity quantile sketches and measures how well the
 * stated position covariance fits them. add_consistency reuses the caller's Cholesky factor for
 * the 3D NEES, factors only the horizontal 2×2 block itself, and tallies per-axis sigma bands. The
 * χ² bounds are computed once, on first use.
 */
#include "analysis/accuracy_accumulator.h"

#include <Eigen/Cholesky>
#include <cmath>
#include <limits>

#include "quantiles.h"

double covariance_consistency::chi_square_3_95() {
    // A function-local static, so the quantile is computed on the first call only and later calls
    // return the stored value.
    static const double bound = quantiles::chi_square(0.95, 3);
    return bound;
}

double covariance_consistency::chi_square_2_95() {
    static const double bound = quantiles::chi_square(0.95, 2);
    return bound;
}

void accuracy_accumulator::add_position(const Eigen::Vector3d& d) {
    // The index order matches the accessors: horizontal, vertical, 3D, north, east.
    position_[0].add(std::sqrt(d(0) * d(0) + d(1) * d(1)));
    position_[1].add(std::fabs(d(2)));
    position_[2].add(d.norm());
    position_[3].add(std::fabs(d(0)));
    position_[4].add(std::fabs(d(1)));
}

double accuracy_accumulator::add_consistency(const Eigen::Vector3d& d, const Eigen::Matrix3d& C,
                                             const Eigen::Matrix3d* L) {
    if (L == nullptr) {
        // A rejected covariance is counted only here and not in epochs, so every mean and fraction
        // covers the accepted epochs alone.
        ++consistency_.not_positive_definite;
        return std::numeric_limits<double>::quiet_NaN();
    }
    covariance_consistency& c = consistency_;
    ++c.epochs;

    // dᵀ·C⁻¹·d = |L⁻¹·d|² with C = L·Lᵀ; the horizontal block of a positive definite C is one too.
    const double nees = L->triangularView<Eigen::Lower>().solve(d).squaredNorm();
    c.nees_sum += nees;
    if (nees <= covariance_consistency::chi_square_3_95()) ++c.nees_within_95;

    const Eigen::LLT<Eigen::Matrix2d> horizontal(C.topLeftCorner<2, 2>());
    const double horizontal_nees = horizontal.matrixL().solve(d.head<2>()).squaredNorm();
    c.horizontal_nees_sum += horizontal_nees;
    if (horizontal_nees <= covariance_consistency::chi_square_2_95()) ++c.horizontal_nees_within_95;

    for (int axis = 0; axis < 3; ++axis) {
        const double sigma = std::sqrt(C(axis, axis));
        const double error = std::fabs(d(axis));
        // The bands nest, so within_sigma[axis] never decreases with k. For example, σ = 2 and |d|
        // = 3 count for k = 2 and k = 3 only.
        for (int k = 1; k <= 3; ++k)
            if (error <= k * sigma) ++c.within_sigma[axis][k - 1];
    }
    return nees;
}

void accuracy_accumulator::add_velocity(const Eigen::Vector3d& dv) {
    velocity_[0].add(std::sqrt(dv(0) * dv(0) + dv(1) * dv(1)));
    velocity_[1].add(std::fabs(dv(2)));
    velocity_[2].add(dv.norm());
}

void accuracy_accumulator::add_attitude(double heading, double pitch, double roll, double total) {
    attitude_[0].add(std::fabs(heading));
    attitude_[1].add(std::fabs(pitch));
    attitude_[2].add(std::fabs(roll));
    attitude_[3].add(std::fabs(total));
}
