#include "local_enu_frame.h"

local_enu_frame::local_enu_frame(double latitude_deg, double longitude_deg, double height_m)
    : frame_(latitude_deg, longitude_deg, height_m) {}

void local_enu_frame::to_geodetic(double east_m, double north_m, double up_m, double& latitude_deg,
                                  double& longitude_deg, double& height_m) const {
    frame_.Reverse(east_m, north_m, up_m, latitude_deg, longitude_deg, height_m);
}
