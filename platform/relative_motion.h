#pragma once

#include <vector>

#include <Eigen/Core>

/// The rules of the relative errors: the motion of a trajectory between two epochs compared with the
/// motion of the reference between the same epochs, so that an error common to both ends cancels.
namespace relative_motion {

/// Earth-centred position (m) and the rotation from local North-East-Down axes to Earth-centred axes at a
/// point on WGS84 (GeographicLib's Geocentric). Holds its matrix buffer: converting allocates nothing.
class earth_points {
public:
    earth_points();
    /// The point at latitude, longitude (deg) and height (m): its Earth-centred position in xyz and, when
    /// ecef_from_ned is not null, its local axes.
    void convert(double latitude, double longitude, double height, Eigen::Vector3d& xyz,
                 Eigen::Matrix3d* ecef_from_ned);

    /// The local North-East-Down axes at the Earth-centred point xyz (m), as the rotation to Earth-centred axes.
    void axes_at(const Eigen::Vector3d& xyz, Eigen::Matrix3d& ecef_from_ned);

private:
    std::vector<double> enu_to_ecef_;  // 9 elements, row-major, as GeographicLib fills them
};

/// The change of the position error between epochs i and j: r = (p_j − p_i) − (q_j − q_i), with p the
/// input positions and q the reference positions, all on the same Cartesian axes.
inline Eigen::Vector3d position_error_change(const Eigen::Vector3d& p_i, const Eigen::Vector3d& p_j,
                                             const Eigen::Vector3d& q_i, const Eigen::Vector3d& q_j) {
    return (p_j - p_i) - (q_j - q_i);
}

/// Rotation angle of a rotation matrix (deg, 0 to 180), through the quaternion (accurate for small angles
/// and near 180°).
double rotation_angle_deg(const Eigen::Matrix3d& R);

/// The relative pose error of a pair of epochs i, j.
struct pose_error {
    double translation_m = 0.0;  ///< |translation of E| (m)
    double rotation_deg = 0.0;   ///< rotation angle of E (deg)
};

/// E = (Q_i⁻¹·Q_j)⁻¹·(P_i⁻¹·P_j) for poses P (input) and Q (reference), each a rotation body → common axes
/// and a position on those axes: the error of the input's motion from i to j seen from the reference's
/// motion, as robotics trajectory evaluations define it. Its translation is P_i⁻¹ motion minus Q_i⁻¹
/// motion rotated into the reference's end body axes, so its norm is |R_Pᵢᵀ(p_j − p_i) − R_Qᵢᵀ(q_j − q_i)|.
pose_error relative_pose_error(const Eigen::Matrix3d& R_P_i, const Eigen::Vector3d& p_i, const Eigen::Matrix3d& R_P_j,
                               const Eigen::Vector3d& p_j, const Eigen::Matrix3d& R_Q_i, const Eigen::Vector3d& q_i,
                               const Eigen::Matrix3d& R_Q_j, const Eigen::Vector3d& q_j);

}  // namespace relative_motion
