/*
 * Computes the metres in one degree of latitude and of longitude from the WGS84 meridian and
 * prime-vertical radii at a latitude and height, and tests a height against the surface limit.
 */
#include "wgs84.h"

#include <cmath>

#include "angles.h"

namespace wgs84 {

metres_per_degree metres_per_degree_at(double latitude_deg, double height_m) {
    const double phi = angles::to_radians(latitude_deg);
    const double s = std::sin(phi);
    const double w2 = 1.0 - e2 * s * s;
    const double meridian_radius = a * (1.0 - e2) / (w2 * std::sqrt(w2));
    const double prime_vertical_radius = a / std::sqrt(w2);
    return {(meridian_radius + height_m) * angles::degree,
            (prime_vertical_radius + height_m) * std::cos(phi) * angles::degree};
}

bool near_surface(double height_m) { return std::fabs(height_m) <= max_distance_from_surface_m; }

}  // namespace wgs84
