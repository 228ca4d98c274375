/*
 * Checks that attitude interpolation goes the short way round between two heading, pitch and roll
 * triples in degrees. The result is read back through the geodesy conversion and compared with
 * values worked out by hand.
 */
#include "attitude_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "angles.h"
#include "geodesy.h"

namespace {

// Heading, pitch, roll (degrees) of a NED-from-body rotation.
Eigen::Vector3d hpr_degrees(const Eigen::Matrix3d& R) {
    // The matrix and vector are built with index bounds 1 to 3, so hpr(1) to hpr(3) hold heading,
    // pitch and roll.
    matrix_ge M(1, 3, 1, 3);
    M.eigen() = R;
    vector_d hpr(1, 3);
    geodesy().Lned_r_Bfrd_to_hpr(M, hpr);
    return Eigen::Vector3d(hpr(1), hpr(2), hpr(3)) / angles::degree;
}

}  // namespace

TEST(attitude_interpolation, goes_the_short_way_between_two_attitudes) {
    attitude_interpolation interpolation;
    const struct {
        double from[3], to[3], w;
        double heading, pitch, roll;  // worked out by hand
    } cases[] = {
        {{10, 0, 0}, {20, 0, 0}, 0.5, 15, 0, 0},
        {{179, 0, 0}, {-179, 0, 0}, 0.5, 180, 0, 0},  // across South, not back round through North
        {{-179, 0, 0}, {179, 0, 0}, 0.25, -179.5, 0, 0},
        {{30, 5, -2}, {40, 1, 3}, 0.0, 30, 5, -2},
        {{30, 5, -2}, {40, 1, 3}, 1.0, 40, 1, 3},
        {{0, 0, 170}, {0, 0, -170}, 0.5, 0, 0, 180},  // a roll through upside down
    };
    for (const auto& c : cases) {
        const Eigen::Vector3d hpr = hpr_degrees(interpolation.at(c.from, c.to, c.w));
        // Heading and roll are compared through the longitude difference, so 180 and -180 both
        // pass; pitch needs no wrap.
        EXPECT_NEAR(std::fabs(angles::longitude_difference(c.heading, hpr(0))), 0.0, 1e-9) << hpr.transpose();
        EXPECT_NEAR(hpr(1), c.pitch, 1e-9) << hpr.transpose();
        EXPECT_NEAR(std::fabs(angles::longitude_difference(c.roll, hpr(2))), 0.0, 1e-9) << hpr.transpose();
    }
}
