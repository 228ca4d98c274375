/*
 * Tests quaternions and matrices against norm_tolerance, and turns an ENU-from-FLU attitude into
 * NED-from-FRD by multiplying on both sides.
 */
#include "quaternion_attitude.h"

#include <Eigen/LU>

#include <cmath>

#include "geodesy.h"

namespace quaternion_attitude {

bool is_unit(const Eigen::Quaterniond& q) { return std::abs(q.norm() - 1.0) <= norm_tolerance; }

bool is_rotation(const Eigen::Matrix3d& R) {
    // Orthonormal columns also allow a reflection; the positive determinant rules it out.
    return (R.transpose() * R - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() <= norm_tolerance &&
           R.determinant() > 0.0;
}

Eigen::Matrix3d ned_frd_from_enu_flu(const Eigen::Matrix3d& R_enu_from_flu) {
    return ned_from_enu_rotation() * R_enu_from_flu * Eigen::Vector3d(1, -1, -1).asDiagonal();
}

}  // namespace quaternion_attitude
