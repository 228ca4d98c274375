#include "analysis/accuracy_accumulator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "matrix.h"

namespace {

// As the comparer does: the epoch's positive-definiteness decision gives the factor, or none.
double add_consistency(accuracy_accumulator& a, const Eigen::Vector3d& d, const Eigen::Matrix3d& C) {
    Eigen::Matrix3d L;
    return a.add_consistency(d, C, positive_definite_factor(C, L) ? &L : nullptr);
}

}  // namespace

TEST(accuracy_accumulator, chi_square_bounds_are_the_95_percent_quantiles) {
    EXPECT_NEAR(covariance_consistency::chi_square_3_95(), 7.814727903251178, 1e-12);  // tables
    EXPECT_NEAR(covariance_consistency::chi_square_2_95(), -2.0 * std::log(0.05), 1e-12);
}

TEST(accuracy_accumulator, magnitudes_of_position_velocity_and_attitude_errors) {
    accuracy_accumulator a;
    a.add_position(Eigen::Vector3d(3.0, -4.0, -12.0));
    a.add_velocity(Eigen::Vector3d(-0.6, 0.8, 0.0));
    a.add_attitude(-1.5, 0.25, -0.5, 1.75);
    // By hand: horizontal 5, vertical 12, 3D 13; velocity 1, 0 and 1.
    EXPECT_EQ(a.position_horizontal().max(), 5.0);
    EXPECT_EQ(a.position_vertical().max(), 12.0);
    EXPECT_EQ(a.position_3d().max(), 13.0);
    EXPECT_EQ(a.position_north().max(), 3.0);
    EXPECT_EQ(a.position_east().max(), 4.0);
    EXPECT_NEAR(a.velocity_horizontal().max(), 1.0, 1e-15);
    EXPECT_EQ(a.velocity_vertical().max(), 0.0);
    EXPECT_NEAR(a.velocity_3d().max(), 1.0, 1e-15);
    EXPECT_EQ(a.attitude_heading().max(), 1.5);
    EXPECT_EQ(a.attitude_pitch().max(), 0.25);
    EXPECT_EQ(a.attitude_roll().max(), 0.5);
    EXPECT_EQ(a.attitude_total().max(), 1.75);
}

TEST(accuracy_accumulator, nees_and_sigma_counts_worked_by_hand) {
    accuracy_accumulator a;
    // Diagonal: NEES = 1/1 + 4/4 + 9/9 = 3; horizontal 2; each axis at exactly 1 σ.
    EXPECT_NEAR(add_consistency(a, Eigen::Vector3d(1.0, -2.0, 3.0), Eigen::Vector3d(1.0, 4.0, 9.0).asDiagonal()),
                3.0, 1e-12);
    // Correlated N-E: C = [[4, 2, 0], [2, 4, 0], [0, 0, 1]], d = (2, 2, 0): C⁻¹ of the block is
    // [[1, −0.5], [−0.5, 1]] / 3, so NEES = (4 − 4 + 4) / 3 = 4/3; each axis at 1 σ (σ = 2).
    Eigen::Matrix3d C;
    C << 4, 2, 0, 2, 4, 0, 0, 0, 1;
    EXPECT_NEAR(add_consistency(a, Eigen::Vector3d(2.0, 2.0, 0.0), C), 4.0 / 3.0, 1e-12);
    // Far out: d = (5, 0, 0) with unit σ: NEES 25 beyond both bounds, north beyond 3 σ.
    add_consistency(a, Eigen::Vector3d(5.0, 0.0, 0.0), Eigen::Matrix3d::Identity());
    // No protection level: a zero and a negative variance, and a singular matrix; left out and counted.
    add_consistency(a, Eigen::Vector3d(1.0, 1.0, 1.0), Eigen::Vector3d(0.0, 1.0, 1.0).asDiagonal());
    add_consistency(a, Eigen::Vector3d(1.0, 1.0, 1.0), Eigen::Vector3d(1.0, -1.0, 1.0).asDiagonal());
    Eigen::Matrix3d singular;
    singular << 1, 1, 0, 1, 1, 0, 0, 0, 1;
    EXPECT_TRUE(std::isnan(add_consistency(a, Eigen::Vector3d(1.0, 1.0, 1.0), singular)));

    const covariance_consistency& c = a.consistency();
    EXPECT_EQ(c.epochs, 3u);
    EXPECT_EQ(c.not_positive_definite, 3u);
    EXPECT_NEAR(c.nees_sum, 3.0 + 4.0 / 3.0 + 25.0, 1e-12);
    EXPECT_NEAR(c.horizontal_nees_sum, 2.0 + 4.0 / 3.0 + 25.0, 1e-12);
    EXPECT_EQ(c.nees_within_95, 2u);
    EXPECT_EQ(c.horizontal_nees_within_95, 2u);
    EXPECT_NEAR(c.nees_mean(), (3.0 + 4.0 / 3.0 + 25.0) / 3.0, 1e-12);
    // North: 1 σ, 1 σ, 5 σ; east: 1 σ, 1 σ, 0; vertical: 1 σ, 0, 0.
    const std::uint64_t expected[3][3] = {{2, 2, 2}, {3, 3, 3}, {3, 3, 3}};
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(c.within_sigma[axis][k], expected[axis][k]) << axis << " " << k + 1;
    EXPECT_DOUBLE_EQ(c.fraction(c.nees_within_95), 2.0 / 3.0);
}
