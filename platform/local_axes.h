#pragma once

#include <optional>
#include <string_view>

#include <Eigen/Core>

/// The axes a trajectory file on local Cartesian axes is written on (attribute `axes` of its device), and
/// how they map to the run's North, East, Down axes. A file holds positions on its world axes and, for an
/// attitude, the rotation from its body axes to its world axes; both sets follow the same convention:
/// - `enu`: world East, North, Up; body forward, left, up (the robotics convention);
/// - `ned`: world North, East, Down; body forward, right, down;
/// - `camera`: x right, y down, z forward, for the world (the first camera's axes) and the body alike. Camera
///   axes have no North: z (forward) is taken as North, x (right) as East, y (down) as Down, so that the
///   first camera looks North, level, and the vertical is the camera's y axis.
enum class local_axes { enu, ned, camera };

/// The axes of a name ("enu", "ned", "camera", in any case); none for any other text.
std::optional<local_axes> local_axes_of(std::string_view name);
/// The name of the axes: "enu", "ned" or "camera".
const char* name_of(local_axes axes);

/// The rotation taking a vector on the world axes `axes` to North, East, Down (a permutation with signs).
Eigen::Matrix3d ned_from_axes(local_axes axes);

/// The body attitude as North-East-Down from forward-right-down of a file's rotation from its body axes to
/// its world axes, both on `axes`.
Eigen::Matrix3d ned_frd_from_axes(local_axes axes, const Eigen::Matrix3d& R_world_from_body);
