#include "local_axes.h"
#include "markup_text.h"

#include <cctype>

#include "geodesy.h"
#include "quaternion_attitude.h"

namespace {

// North, East, Down from camera x right, y down, z forward: z → North, x → East, y → Down; a rotation
// (determinant +1), the same for the body (forward, right, down from right, down, forward).
Eigen::Matrix3d ned_from_camera() {
    Eigen::Matrix3d M;
    M << 0, 0, 1,
         1, 0, 0,
         0, 1, 0;
    return M;
}

}  // namespace

std::optional<local_axes> local_axes_of(std::string_view name) {
    for (const local_axes axes : {local_axes::enu, local_axes::ned, local_axes::camera})
        if (same_ignoring_case(name, name_of(axes))) return axes;
    return std::nullopt;
}

const char* name_of(local_axes axes) {
    switch (axes) {
        case local_axes::enu: return "enu";
        case local_axes::ned: return "ned";
        case local_axes::camera: return "camera";
    }
    return "";
}

Eigen::Matrix3d ned_from_axes(local_axes axes) {
    switch (axes) {
        case local_axes::enu: return ned_from_enu_rotation();
        case local_axes::ned: return Eigen::Matrix3d::Identity();
        case local_axes::camera: return ned_from_camera();
    }
    return Eigen::Matrix3d::Identity();
}

Eigen::Matrix3d ned_frd_from_axes(local_axes axes, const Eigen::Matrix3d& R_world_from_body) {
    switch (axes) {
        case local_axes::enu: return quaternion_attitude::ned_frd_from_enu_flu(R_world_from_body);
        case local_axes::ned: return R_world_from_body;
        case local_axes::camera: return ned_from_camera() * R_world_from_body * ned_from_camera().transpose();
    }
    return R_world_from_body;
}
