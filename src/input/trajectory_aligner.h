#pragma once

#include <optional>

#include "geodesy.h"
#include "input/tPVA_epoch.h"
#include "matrix.h"
#include "relative_motion.h"
#include "trajectory_alignment.h"

/// Puts epochs in North, East, Down axes of the local origin (NED_NED_HPR) onto the reference by a
/// similarity transform p ↦ s·R·p + t: positions take the whole transform, velocities s·R, attitudes R (the
/// body-to-NED rotation turned by R), position and velocity standard deviations and correlations the
/// covariance s²·R·C·Rᵀ. Attitude standard deviations are left as they are. Allocates nothing per epoch.
class trajectory_aligner {
public:
    /// origin_xyz: the Earth-centred local origin (m) on whose tangent-plane axes the positions lie, when there is
    /// one: the attitudes, given on each epoch's own North, East, Down axes, are then turned on the plane's axes,
    /// turned by R there, and given again on the axes at the epoch's new place.
    explicit trajectory_aligner(const similarity_transform& transform,
                                std::optional<Eigen::Vector3d> origin_xyz = std::nullopt);

    /// Applies the transform to `epoch` in place.
    void apply(tPVA_epoch& epoch);

private:
    similarity_transform transform_;
    Eigen::Matrix3d scaled_rotation_;
    std::optional<Eigen::Vector3d> origin_xyz_;
    Eigen::Matrix3d origin_axes_ = Eigen::Matrix3d::Identity();  // Earth-centred from the origin's NED axes
    Eigen::Matrix3d axes_before_, axes_after_;                    // the same at the epoch's old and new place
    relative_motion::earth_points earth_;
    geodesy geodesy_;
    matrix_ge R_ned_from_body_{1, 3, 1, 3};
    vector_d hpr_{1, 3};
};
