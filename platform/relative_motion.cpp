/*
 * Converts WGS84 points to Earth-centred positions and local NED axes through GeographicLib, with
 * one reused matrix buffer per earth_points object. It also measures the relative pose error of an
 * input against a reference between two epochs. Both conversions let GeographicLib fill the
 * ENU-to-ECEF matrix and then reorder its columns into NED.
 */
#include "relative_motion.h"

#include <Eigen/Geometry>
#include <GeographicLib/Geocentric.hpp>

#include "angles.h"

namespace relative_motion {

earth_points::earth_points() : enu_to_ecef_(9, 0.0) {}

void earth_points::convert(double latitude, double longitude, double height, Eigen::Vector3d& xyz,
                           Eigen::Matrix3d* ecef_from_ned) {
    double x = 0.0, y = 0.0, z = 0.0;
    GeographicLib::Geocentric::WGS84().Forward(latitude, longitude, height, x, y, z, enu_to_ecef_);
    xyz = Eigen::Vector3d(x, y, z);
    if (ecef_from_ned == nullptr) return;
    // GeographicLib's matrix has the East, North and Up unit vectors as its columns (row-major storage).
    const Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>> enu(enu_to_ecef_.data());
    // North is the second ENU column, East the first, and Down the negated Up. Swapping two axes
    // and negating one keeps the determinant at +1.
    ecef_from_ned->col(0) = enu.col(1);
    ecef_from_ned->col(1) = enu.col(0);
    ecef_from_ned->col(2) = -enu.col(2);
}

void earth_points::axes_at(const Eigen::Vector3d& xyz, Eigen::Matrix3d& ecef_from_ned) {
    double latitude = 0.0, longitude = 0.0, height = 0.0;
    // The latitude, longitude and height outputs are discarded; the call is made only to fill the
    // matrix.
    GeographicLib::Geocentric::WGS84().Reverse(xyz.x(), xyz.y(), xyz.z(), latitude, longitude, height, enu_to_ecef_);
    const Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>> enu(enu_to_ecef_.data());
    ecef_from_ned.col(0) = enu.col(1);
    ecef_from_ned.col(1) = enu.col(0);
    ecef_from_ned.col(2) = -enu.col(2);
}

double rotation_angle_deg(const Eigen::Matrix3d& R) {
    return angles::to_degrees(Eigen::AngleAxisd(R).angle());
}

pose_error relative_pose_error(const Eigen::Matrix3d& R_P_i, const Eigen::Vector3d& p_i, const Eigen::Matrix3d& R_P_j,
                               const Eigen::Vector3d& p_j, const Eigen::Matrix3d& R_Q_i, const Eigen::Vector3d& q_i,
                               const Eigen::Matrix3d& R_Q_j, const Eigen::Vector3d& q_j) {
    // A = Q_i⁻¹Q_j = (R_a, t_a), B = P_i⁻¹P_j = (R_b, t_b); E = A⁻¹B = (R_aᵀR_b, R_aᵀ(t_b − t_a)).
    const Eigen::Matrix3d R_a = R_Q_i.transpose() * R_Q_j;
    // Each trajectory's step from i to j is taken on its own body axes at i, so a rigid transform
    // applied to a whole trajectory cancels here.
    const Eigen::Vector3d t_a = R_Q_i.transpose() * (q_j - q_i);
    const Eigen::Matrix3d R_b = R_P_i.transpose() * R_P_j;
    const Eigen::Vector3d t_b = R_P_i.transpose() * (p_j - p_i);
    pose_error e;
    e.translation_m = (R_a.transpose() * (t_b - t_a)).norm();
    e.rotation_deg = rotation_angle_deg(R_a.transpose() * R_b);
    return e;
}

}  // namespace relative_motion
