#include "quaternion_attitude.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(quaternion_attitude, a_norm_within_one_percent_of_one_is_rounding_and_beyond_it_a_mistake) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double w, x, y, z;
        bool unit;
    } cases[] = {
        {1.0, 0.0, 0.0, 0.0, true},    {0.0, 0.0, 0.0, -1.0, true}, {0.5, 0.5, 0.5, 0.5, true},
        {1.0099, 0.0, 0.0, 0.0, true}, {0.9901, 0.0, 0.0, 0.0, true},
        {1.0101, 0.0, 0.0, 0.0, false}, {0.9899, 0.0, 0.0, 0.0, false},
        {0.5, 0.5, 0.5, 0.6, false},   // a wrong column
        {0.0, 0.0, 0.0, 0.0, false},   {nan, 0.0, 0.0, 1.0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quaternion_attitude::is_unit(Eigen::Quaterniond(c.w, c.x, c.y, c.z)), c.unit)
            << "(" << c.w << ", " << c.x << ", " << c.y << ", " << c.z << ")";
}

TEST(quaternion_attitude, a_rotation_matrix_is_orthonormal_to_one_percent_and_does_not_reflect) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Eigen::Matrix3d turned = Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    EXPECT_TRUE(quaternion_attitude::is_rotation(Eigen::Matrix3d::Identity()));
    EXPECT_TRUE(quaternion_attitude::is_rotation(turned));
    EXPECT_TRUE(quaternion_attitude::is_rotation(1.004 * turned));   // RᵀR off by 0.8 %: rounding of a file
    EXPECT_FALSE(quaternion_attitude::is_rotation(1.006 * turned));  // off by 1.2 %
    EXPECT_FALSE(quaternion_attitude::is_rotation(Eigen::Vector3d(1, 1, -1).asDiagonal()));  // a mirror
    Eigen::Matrix3d broken = turned;
    broken(1, 2) = nan;
    EXPECT_FALSE(quaternion_attitude::is_rotation(broken));
}

TEST(quaternion_attitude, a_body_facing_east_in_enu_flu_faces_east_in_ned_frd) {
    // Body axes (columns) in NED, worked out by hand: forward East (0, 1, 0), right South (−1, 0, 0),
    // down (0, 0, 1); the identity in ENU-FLU is a body whose forward is East and whose top is Up.
    Eigen::Matrix3d expected;
    expected << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    EXPECT_TRUE(quaternion_attitude::ned_frd_from_enu_flu(Eigen::Matrix3d::Identity()).isApprox(expected, 0.0));

    // Turned 90° to the left about Up (ENU heading North): forward North (1, 0, 0), right East (0, 1, 0).
    const Eigen::Matrix3d facing_north = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    EXPECT_TRUE(quaternion_attitude::ned_frd_from_enu_flu(facing_north).isApprox(Eigen::Matrix3d::Identity(), 1e-15));
}
