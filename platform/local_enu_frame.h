#pragma once

#include <GeographicLib/LocalCartesian.hpp>

/// The local East, North, Up frame of a point on the WGS84 ellipsoid of wgs84.h (GeographicLib's
/// LocalCartesian): its axes are East, North and Up at the origin, fixed with it.
class local_enu_frame {
public:
    /// The frame at latitude and longitude (degrees) and ellipsoidal height (m).
    local_enu_frame(double latitude_deg, double longitude_deg, double height_m);

    /// Latitude, longitude (degrees) and ellipsoidal height (m) of the point at east, north, up (m) from
    /// the origin, on the origin's axes.
    void to_geodetic(double east_m, double north_m, double up_m, double& latitude_deg, double& longitude_deg,
                     double& height_m) const;

private:
    GeographicLib::LocalCartesian frame_;
};
