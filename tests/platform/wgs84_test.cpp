#include "wgs84.h"

#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <cmath>

namespace {

// Reference lengths on the ellipsoid: the WGS84 geodesic over ±0.0005° around the latitude, along the
// meridian and along the parallel (the parallel's arc and the geodesic differ by far less than the
// tolerance at this size).
TEST(wgs84, metres_per_degree_match_short_geodesics_on_the_ellipsoid) {
    const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
    for (double lat : {0.0, 10.0, 45.0, -45.0, 60.0, 80.0}) {
        SCOPED_TRACE(lat);
        double along_meridian = 0.0;
        wgs84.Inverse(lat - 0.0005, 20.0, lat + 0.0005, 20.0, along_meridian);
        double along_parallel = 0.0;
        wgs84.Inverse(lat, 20.0 - 0.0005, lat, 20.0 + 0.0005, along_parallel);
        const wgs84::metres_per_degree m = wgs84::metres_per_degree_at(lat, 0.0);
        EXPECT_NEAR(m.latitude, along_meridian * 1000.0, 1e-9 * along_meridian * 1000.0);
        EXPECT_NEAR(m.longitude, along_parallel * 1000.0, 1e-9 * along_parallel * 1000.0);
    }
}

// Above the ellipsoid: the ECEF distance between two points a thousandth of a degree apart at that height
// (a chord, shorter than the arc by a relative 1e-14 at this size).
TEST(wgs84, metres_per_degree_grow_with_the_height) {
    const GeographicLib::Geocentric& earth = GeographicLib::Geocentric::WGS84();
    const auto chord = [&earth](double lat1, double lon1, double lat2, double lon2, double h) {
        double x1, y1, z1, x2, y2, z2;
        earth.Forward(lat1, lon1, h, x1, y1, z1);
        earth.Forward(lat2, lon2, h, x2, y2, z2);
        return std::hypot(x2 - x1, y2 - y1, z2 - z1);
    };
    for (double lat : {0.0, 41.4, -70.0}) {
        for (double h : {-100.0, 0.0, 120.0, 8848.0, 400e3}) {
            SCOPED_TRACE(testing::Message() << lat << " " << h);
            const wgs84::metres_per_degree m = wgs84::metres_per_degree_at(lat, h);
            EXPECT_NEAR(m.latitude, 1000.0 * chord(lat - 0.0005, 2.0, lat + 0.0005, 2.0, h), 1e-9 * m.latitude);
            EXPECT_NEAR(m.longitude, 1000.0 * chord(lat, 2.0 - 0.0005, lat, 2.0 + 0.0005, h), 1e-9 * m.longitude);
        }
    }
}

TEST(wgs84, metres_per_degree_at_the_equator_and_the_pole) {
    EXPECT_NEAR(wgs84::metres_per_degree_at(0.0, 0.0).longitude, 111319.49079327357, 1e-8);  // a·π/180
    EXPECT_NEAR(wgs84::metres_per_degree_at(0.0, 0.0).latitude, 110574.2758215881, 1e-6);  // a·(1−e²)·π/180
    EXPECT_NEAR(wgs84::metres_per_degree_at(90.0, 0.0).longitude, 0.0, 1e-9);
}

TEST(wgs84, a_height_is_near_the_surface_within_100_km_either_way) {
    const struct {
        double height_m;
        bool near;
    } cases[] = {{0.0, true},      {8848.0, true},   {-11000.0, true}, {100e3, true},
                 {-100e3, true},   {100000.5, false}, {-100000.5, false}, {1e16, false},
                 {1e300, false},   {HUGE_VAL, false}, {std::nan(""), false}};
    for (const auto& c : cases) EXPECT_EQ(wgs84::near_surface(c.height_m), c.near) << c.height_m;
}

}  // namespace
