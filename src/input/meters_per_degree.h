#pragma once

#include <cmath>

#include "the_geodesist.h"

// Lengths of one degree of latitude and of longitude on the WGS84 ellipsoid, used to express latitude and
// longitude steps in metres.

/// Metres per degree of latitude at geodetic latitude latitude_deg (degrees): the meridian radius of
/// curvature times π/180, π·a·(1−e²) / (180·(1−e²·sin²φ)^1.5). About 110574 m at the equator.
inline double meters_per_degree_latitude(double latitude_deg) {
    const double pi = 3.14159265358979323846;
    const double s = std::sin(latitude_deg * pi / 180.0);
    const double w2 = 1.0 - wgs84::e2 * s * s;
    return pi * wgs84::a * (1.0 - wgs84::e2) / (180.0 * w2 * std::sqrt(w2));
}

/// Metres per degree of longitude at geodetic latitude latitude_deg (degrees): the parallel's radius times
/// π/180, π·a·cosφ / (180·(1−e²·sin²φ)^0.5). About 111319 m at the equator, 0 at the poles.
inline double meters_per_degree_longitude(double latitude_deg) {
    const double pi = 3.14159265358979323846;
    const double phi = latitude_deg * pi / 180.0;
    const double s = std::sin(phi);
    return pi * wgs84::a * std::cos(phi) / (180.0 * std::sqrt(1.0 - wgs84::e2 * s * s));
}

/// Metres per degree of latitude at height_m above the ellipsoid: (M + h)·π/180, M the meridian radius of
/// curvature. The factor of the latitude axis of the geodetic Jacobian, so that a metre North read this way
/// comes back as a metre North on NED axes.
inline double meters_per_degree_latitude(double latitude_deg, double height_m) {
    return meters_per_degree_latitude(latitude_deg) + height_m * 3.14159265358979323846 / 180.0;
}

/// Metres per degree of longitude at height_m above the ellipsoid: (N + h)·cosφ·π/180, N the prime vertical
/// radius of curvature.
inline double meters_per_degree_longitude(double latitude_deg, double height_m) {
    const double pi = 3.14159265358979323846;
    return meters_per_degree_longitude(latitude_deg) + height_m * std::cos(latitude_deg * pi / 180.0) * pi / 180.0;
}
