/*
 * Checks the local_axes conventions. The matrix from ned_from_axes for each named convention must
 * send that convention's file axes to the expected North-East-Down directions, and it must be a
 * proper rotation. local_axes_of must map names in any letter case to their convention and refuse
 * unknown ones. ned_frd_from_axes must give the same heading and pitch for one physical attitude,
 * whichever convention it is written in. The helpers read those angles off the first column of the
 * result, which is where the forward axis points.
 */
#include "local_axes.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <cmath>

namespace {

// Factor from degrees to radians; the helpers divide by it so they return degrees.
constexpr double degree = M_PI / 180.0;

// Heading and pitch (deg) of a North-East-Down from forward-right-down rotation: where the forward axis points.
double heading_deg(const Eigen::Matrix3d& R) { return std::atan2(R(1, 0), R(0, 0)) / degree; }
// The sign makes a forward axis tilted toward Up (negative Down component) give a positive pitch:
// a forward column (cos 10°, 0, −sin 10°) gives 10.
double pitch_deg(const Eigen::Matrix3d& R) { return std::asin(-R(2, 0)) / degree; }

}  // namespace

TEST(local_axes, each_convention_names_its_axes_and_turns_them_to_north_east_down) {
    struct named_axis {
        local_axes axes;
        Eigen::Vector3d file;  // an axis of the file
        Eigen::Vector3d ned;   // where it points
    };
    const named_axis cases[] = {
        {local_axes::enu, {1, 0, 0}, {0, 1, 0}},     // East
        {local_axes::enu, {0, 1, 0}, {1, 0, 0}},     // North
        {local_axes::enu, {0, 0, 1}, {0, 0, -1}},    // Up
        {local_axes::ned, {0, 0, 1}, {0, 0, 1}},     // Down
        {local_axes::camera, {1, 0, 0}, {0, 1, 0}},  // right: East
        {local_axes::camera, {0, 1, 0}, {0, 0, 1}},  // down: Down
        {local_axes::camera, {0, 0, 1}, {1, 0, 0}},  // forward: North
    };
    for (const named_axis& c : cases) {
        const Eigen::Matrix3d M = ned_from_axes(c.axes);
        // isApprox with a precision of 0 allows no difference at all, so each checked column must
        // match exactly, not within rounding.
        EXPECT_TRUE((M * c.file).isApprox(c.ned, 0.0)) << name_of(c.axes);
        // Determinant 1 rules out a reflection: enu swaps North and East (−1) and flips Up to Down
        // (−1), so its product is still +1.
        EXPECT_DOUBLE_EQ(M.determinant(), 1.0) << name_of(c.axes);
    }
    EXPECT_EQ(local_axes_of("CAMERA"), local_axes::camera);
    EXPECT_EQ(local_axes_of("Enu"), local_axes::enu);
    // Unknown names give an empty result, and a prefix such as "ne" of "ned" must not match
    // either.
    EXPECT_FALSE(local_axes_of("nwu"));
    EXPECT_FALSE(local_axes_of("ne"));
}

TEST(local_axes, a_body_attitude_is_the_same_whatever_the_axes_it_is_written_on) {
    struct attitude_case {
        const char* what;
        local_axes axes;
        Eigen::Matrix3d R_world_from_body;
        double heading_deg, pitch_deg;
    };
    // Expected values, traced: enu identity points forward along East, heading 90; 30° about Up
    // turns East toward North, 90 − 30 = 60; ned turns about Down, clockwise from above, 0 + 30;
    // camera about its y moves forward z toward right, that is East, 30; about its x, forward goes
    // to (0, −sin 10°, cos 10°), toward Up, pitch 10.
    const attitude_case cases[] = {
        {"enu, body forward along East", local_axes::enu, Eigen::Matrix3d::Identity(), 90.0, 0.0},
        {"enu, turned 30 deg to the left of East", local_axes::enu,
         Eigen::AngleAxisd(30 * degree, Eigen::Vector3d::UnitZ()).toRotationMatrix(), 60.0, 0.0},
        {"ned, turned 30 deg to the right of North", local_axes::ned,
         Eigen::AngleAxisd(30 * degree, Eigen::Vector3d::UnitZ()).toRotationMatrix(), 30.0, 0.0},
        {"camera looking as the first camera", local_axes::camera, Eigen::Matrix3d::Identity(), 0.0, 0.0},
        {"camera turned 30 deg right (about its y, down)", local_axes::camera,
         Eigen::AngleAxisd(30 * degree, Eigen::Vector3d::UnitY()).toRotationMatrix(), 30.0, 0.0},
        {"camera looking 10 deg up (forward toward -y)", local_axes::camera,
         Eigen::AngleAxisd(10 * degree, Eigen::Vector3d::UnitX()).toRotationMatrix(), 0.0, 10.0},
    };
    for (const attitude_case& c : cases) {
        const Eigen::Matrix3d R = ned_frd_from_axes(c.axes, c.R_world_from_body);
        EXPECT_NEAR(heading_deg(R), c.heading_deg, 1e-12) << c.what;
        EXPECT_NEAR(pitch_deg(R), c.pitch_deg, 1e-12) << c.what;
        // A heading and pitch that match are not enough; the result must also still be a rotation.
        EXPECT_NEAR(R.determinant(), 1.0, 1e-15) << c.what;
    }
}
