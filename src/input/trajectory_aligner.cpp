/*
 * Maps epochs onto the reference by the similarity transform, in place. The constructor works out
 * s·R once and, for an Earth-centred origin, the origin's axes. apply then moves the position by
 * the whole transform and the velocity by s·R, turns the attitude through rotation matrices held
 * in members, and turns the position and velocity covariances by s·R.
 */
#include "input/trajectory_aligner.h"

#include <cmath>

#include "angles.h"

namespace {

// The covariance s²·R·C·Rᵀ of three standard deviations and the correlations (1,2), (1,3), (2,3), in place.
void rotate_covariance(const Eigen::Matrix3d& sR, double std[3], double cor[3]) {
    // Builds the symmetric covariance from the deviations, each off-diagonal term being the
    // correlation times the two deviations.
    Eigen::Matrix3d C;
    C(0, 0) = std[0] * std[0];
    C(1, 1) = std[1] * std[1];
    C(2, 2) = std[2] * std[2];
    C(0, 1) = C(1, 0) = cor[0] * std[0] * std[1];
    C(0, 2) = C(2, 0) = cor[1] * std[0] * std[2];
    C(1, 2) = C(2, 1) = cor[2] * std[1] * std[2];
    const Eigen::Matrix3d turned = sR * C * sR.transpose();
    // A diagonal term that rounding leaves slightly negative becomes a zero deviation rather than
    // NaN.
    for (int i = 0; i < 3; ++i) std[i] = std::sqrt(std::max(0.0, turned(i, i)));
    const auto correlation = [&](int i, int j) {
        const double denominator = std[i] * std[j];
        // A zero deviation gives correlation 0 instead of a division by zero.
        return denominator > 0.0 ? turned(i, j) / denominator : 0.0;
    };
    cor[0] = correlation(0, 1);
    cor[1] = correlation(0, 2);
    cor[2] = correlation(1, 2);
}

}  // namespace

trajectory_aligner::trajectory_aligner(const similarity_transform& transform, std::optional<Eigen::Vector3d> origin_xyz)
    : transform_(transform), scaled_rotation_(transform.scale * transform.rotation) {
    // Only a point more than 1000 km from the Earth's centre counts as an origin; a smaller one,
    // such as zero, leaves attitudes turned by R alone.
    if (origin_xyz && origin_xyz->norm() > 1.0e6) {
        origin_xyz_ = origin_xyz;
        earth_.axes_at(*origin_xyz_, origin_axes_);
    }
}

void trajectory_aligner::apply(tPVA_epoch& epoch) {
    const Eigen::Vector3d before(epoch.pos[0], epoch.pos[1], epoch.pos[2]);
    const Eigen::Vector3d pos = transform_.apply(before);
    const Eigen::Vector3d vel = scaled_rotation_ * Eigen::Vector3d(epoch.vel[0], epoch.vel[1], epoch.vel[2]);
    for (int i = 0; i < 3; ++i) {
        epoch.pos[i] = pos(i);
        epoch.vel[i] = vel(i);
    }
    const double k = angles::degree;
    // Attitudes arrive in degrees; the rotation from body to NED is built from radians.
    geodesy_.hpr_to_Lned_r_Bfrd(epoch.att[0] * k, epoch.att[1] * k, epoch.att[2] * k, R_ned_from_body_);
    if (origin_xyz_) {
        // The epoch's North, East, Down axes differ from the tangent plane's, and differ between its old and
        // new place, by the angle the offset subtends at the Earth's centre.
        earth_.axes_at(*origin_xyz_ + origin_axes_ * before, axes_before_);
        earth_.axes_at(*origin_xyz_ + origin_axes_ * pos, axes_after_);
        // Read right to left: body to old NED, to Earth-centred, to the origin's axes, turned by
        // R, back to Earth-centred, then to NED at the new place.
        R_ned_from_body_.eigen() = axes_after_.transpose() * origin_axes_ * transform_.rotation *
                                   origin_axes_.transpose() * axes_before_ * R_ned_from_body_.eigen();
    } else {
        R_ned_from_body_.eigen() = transform_.rotation * R_ned_from_body_.eigen();
    }
    geodesy_.Lned_r_Bfrd_to_hpr(R_ned_from_body_, hpr_);
    // hpr_ is indexed from 1, so its elements 1 to 3 are heading, pitch and roll.
    for (int i = 0; i < 3; ++i) epoch.att[i] = angles::to_degrees(hpr_(i + 1));
    // Uses s·R, so deviations grow by s; s = 2 doubles a 0.1 m deviation to 0.2 m.
    rotate_covariance(scaled_rotation_, epoch.std_pos, epoch.cor_pos);
    rotate_covariance(scaled_rotation_, epoch.std_vel, epoch.cor_vel);
}
