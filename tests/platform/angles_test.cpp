/*
 * Checks the angle constants and conversions against GeographicLib and the standard library, and
 * that the longitude difference takes the shorter way round, giving a half turn as +180.
 */
#include "angles.h"

#include <gtest/gtest.h>

#include <GeographicLib/Math.hpp>
#include <cmath>

TEST(angles, one_degree_is_geographiclib_s_and_converts_both_ways) {
    EXPECT_EQ(angles::degree, GeographicLib::Math::degree<double>());
    EXPECT_EQ(angles::pi, std::acos(-1.0));
    EXPECT_EQ(angles::to_degrees(1.0), 180.0 / angles::pi);
    EXPECT_EQ(angles::to_radians(180.0), angles::pi);
    EXPECT_EQ(angles::to_degrees(angles::pi / 2.0), 90.0);
    // Round trips through radians come back within 1e-13 degrees, a full turn included.
    for (const double deg : {0.1, 41.3851, -179.999, 360.0})
        EXPECT_NEAR(angles::to_degrees(angles::to_radians(deg)), deg, 1e-13);
}

TEST(angles, longitude_difference_takes_the_short_way_round) {
    const struct {
        double from, to, step;
    } cases[] = {
        {2.0, 2.5, 0.5},       {2.5, 2.0, -0.5},    {179.9, -179.9, 0.2},  // eastwards across the antimeridian
        {-179.9, 179.9, -0.2}, {10.0, 370.0, 0.0},                         // the same meridian written twice
        {-90.0, 90.0, 180.0},  {0.0, 540.0, 180.0},
    };
    // Results compare within 1e-12. From 10 to 370 gives 0, and both -90 to 90 and 0 to 540 give
    // +180 rather than -180.
    for (const auto& c : cases)
        EXPECT_NEAR(angles::longitude_difference(c.from, c.to), c.step, 1e-12) << c.from << " → " << c.to;
    // Exact for steps already in range, as a subtraction of nearby longitudes is.
    EXPECT_EQ(angles::longitude_difference(2.1699266900, 2.1699266912), 2.1699266912 - 2.1699266900);
}
