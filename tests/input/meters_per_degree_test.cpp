#include "input/meters_per_degree.h"

#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>

// Reference lengths: the WGS84 geodesic over ±0.0005° around the latitude, along the meridian and along
// the parallel (the parallel's arc and the geodesic differ by far less than the tolerance at this size).
TEST(meters_per_degree, matches_short_geodesics_on_wgs84) {
    const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
    for (double lat : {0.0, 10.0, 45.0, -45.0, 60.0, 80.0}) {
        SCOPED_TRACE(lat);
        double along_meridian = 0.0;
        wgs84.Inverse(lat - 0.0005, 20.0, lat + 0.0005, 20.0, along_meridian);
        double along_parallel = 0.0;
        wgs84.Inverse(lat, 20.0 - 0.0005, lat, 20.0 + 0.0005, along_parallel);
        EXPECT_NEAR(meters_per_degree_latitude(lat), along_meridian * 1000.0, 1e-9 * along_meridian * 1000.0);
        EXPECT_NEAR(meters_per_degree_longitude(lat), along_parallel * 1000.0, 1e-9 * along_parallel * 1000.0);
    }
}

TEST(meters_per_degree, known_values_at_the_equator_and_pole) {
    EXPECT_NEAR(meters_per_degree_longitude(0.0), 111319.49079327357, 1e-8);  // a·π/180
    EXPECT_NEAR(meters_per_degree_longitude(90.0), 0.0, 1e-9);
    EXPECT_NEAR(meters_per_degree_latitude(0.0), 110574.2758215881, 1e-6);  // a·(1−e²)·π/180
}
