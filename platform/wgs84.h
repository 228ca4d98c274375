#pragma once

/// The WGS84 ellipsoid, as the system passes it to every conversion, and the lengths of a degree on it.
namespace wgs84 {

constexpr double a = 6378137.0;              ///< semi-major axis (m)
constexpr double b = 6356752.314245;         ///< semi-minor axis (m)
constexpr double e2 = 0.006694379990197619;  ///< first eccentricity squared

/// Lengths (m) of one degree of latitude and of one degree of longitude at a place.
struct metres_per_degree {
    double latitude;   ///< (M + h)·π/180, M the meridian radius of curvature: about 110574 m at the equator
    double longitude;  ///< (N + h)·cos φ·π/180, N the prime vertical radius: about 111319 m at the equator
};

/// The lengths of one degree at geodetic latitude latitude_deg (degrees) and height_m (m) above the
/// ellipsoid: a latitude or longitude step times these is the North or East step in metres there, the
/// same metres as the geodetic Jacobian's, so that a metre read this way comes back a metre on NED axes.
/// Every place where latitude or longitude differences become metres, or metres become degrees, uses it.
metres_per_degree metres_per_degree_at(double latitude_deg, double height_m);

}  // namespace wgs84
