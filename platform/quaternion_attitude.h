#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

/// The rules every reader of a quaternion or rotation-matrix attitude follows.
namespace quaternion_attitude {

/// How far a quaternion's norm may be from 1 and still be taken as rounding: beyond it the four values
/// are a wrong column or order, which normalizing would hide.
inline constexpr double norm_tolerance = 0.01;

/// Whether q is a unit quaternion within norm_tolerance (false when a value is not a number).
bool is_unit(const Eigen::Quaterniond& q);

/// Whether R is a rotation: its columns orthonormal to within norm_tolerance and no reflection (false when
/// a value is not a number).
bool is_rotation(const Eigen::Matrix3d& R);

/// The NED-from-FRD rotation of a body attitude given as ENU-from-FLU (the robotics convention): NED from
/// ENU swaps the first two axes and turns the third; FLU from FRD turns the last two.
Eigen::Matrix3d ned_frd_from_enu_flu(const Eigen::Matrix3d& R_enu_from_flu);

}  // namespace quaternion_attitude
