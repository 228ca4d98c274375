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

/// The farthest a position of a trajectory may lie from the ellipsoid, above or below (m). Vehicles,
/// vessels, aircraft and balloons stay well within it; a height beyond it is a wrong unit, a wrong column or
/// a corrupt value, and the local frame, the metres per degree and the path length made from it would be
/// figures without meaning.
constexpr double max_distance_from_surface_m = 100e3;

/// Whether height_m (m above the ellipsoid) lies within max_distance_from_surface_m of the ellipsoid;
/// false for a NaN.
bool near_surface(double height_m);

}  // namespace wgs84
