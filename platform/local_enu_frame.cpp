#include "local_enu_frame.h"

#include <cmath>

#include "wgs84.h"

// On the system's ellipsoid (a and e² of wgs84), as every other conversion: GeographicLib's own WGS84 takes
// e² from the flattening and differs in its eleventh digit, 2e-7 m on the ground.
local_enu_frame::local_enu_frame(double latitude_deg, double longitude_deg, double height_m)
    : frame_(latitude_deg, longitude_deg, height_m,
             GeographicLib::Geocentric(wgs84::a, 1.0 - std::sqrt(1.0 - wgs84::e2))) {}

void local_enu_frame::to_geodetic(double east_m, double north_m, double up_m, double& latitude_deg,
                                  double& longitude_deg, double& height_m) const {
    frame_.Reverse(east_m, north_m, up_m, latitude_deg, longitude_deg, height_m);
}
