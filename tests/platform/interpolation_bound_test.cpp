#include "interpolation_bound.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>

// A parabola p(t) = p0 + v·t + a·t²/2 has the second difference a at any spacing, even or not.
TEST(interpolation_bound, second_difference_of_a_parabola_is_its_acceleration) {
    const Eigen::Vector3d p0(1.0, -2.0, 3.0), v(0.5, 1.5, -0.2), a(0.3, -0.4, 1.2);
    const auto p = [&](double t) -> Eigen::Vector3d { return p0 + v * t + 0.5 * a * t * t; };
    const double spacings[][3] = {{0.0, 1.0, 2.0}, {10.0, 10.01, 10.05}, {-3.0, -1.0, 4.0}};
    for (const auto& t : spacings)
        EXPECT_NEAR(interpolation_bound::acceleration(p(t[0]), p(t[1]), p(t[2]), t[0], t[1], t[2]), a.norm(),
                    1e-7 * a.norm())
            << t[0] << " " << t[1] << " " << t[2];
}

// A rotation about one axis by θ(t) = α·t²/2 has the angular acceleration α; a constant rate has none.
TEST(interpolation_bound, angular_second_difference_of_a_steady_turn) {
    const Eigen::Vector3d axis = Eigen::Vector3d(0.3, -0.5, 0.8).normalized();
    const Eigen::Matrix3d start = Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitX()).toRotationMatrix();
    const auto R = [&](double angle) -> Eigen::Matrix3d { return Eigen::AngleAxisd(angle, axis) * start; };
    const double alpha = 0.2;
    const double t[3] = {1.0, 1.1, 1.3};
    EXPECT_NEAR(interpolation_bound::angular_acceleration(R(0.5 * alpha * t[0] * t[0]), R(0.5 * alpha * t[1] * t[1]),
                                                          R(0.5 * alpha * t[2] * t[2]), t[0], t[1], t[2]),
                alpha, 1e-9);
    EXPECT_NEAR(interpolation_bound::angular_acceleration(R(0.4 * t[0]), R(0.4 * t[1]), R(0.4 * t[2]), t[0], t[1], t[2]),
                0.0, 1e-9);
}

// The chord of a parabola over h is farthest from it at the middle, by a·h²/8.
TEST(interpolation_bound, linear_error_is_the_parabola_s_distance_from_its_chord) {
    const double a = 0.72, h = 0.1;
    const double middle = 0.5 * a * (h / 2) * (h / 2);                 // the parabola a·t²/2 at h/2
    const double chord = 0.5 * (0.0 + 0.5 * a * h * h);                // its chord's middle
    EXPECT_NEAR(interpolation_bound::linear_interpolation_error(a, h), chord - middle, 1e-15);
}
