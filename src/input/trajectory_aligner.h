#pragma once

#include "geodesy.h"
#include "input/tPVA_epoch.h"
#include "matrix.h"
#include "trajectory_alignment.h"

/// Puts epochs in North, East, Down axes of the local origin (NED_NED_HPR) onto the reference by a
/// similarity transform p ↦ s·R·p + t: positions take the whole transform, velocities s·R, attitudes R (the
/// body-to-NED rotation turned by R), position and velocity standard deviations and correlations the
/// covariance s²·R·C·Rᵀ. Attitude standard deviations are left as they are. Allocates nothing per epoch.
class trajectory_aligner {
public:
    explicit trajectory_aligner(const similarity_transform& transform);

    /// Applies the transform to `epoch` in place.
    void apply(tPVA_epoch& epoch);

private:
    similarity_transform transform_;
    Eigen::Matrix3d scaled_rotation_;
    geodesy geodesy_;
    matrix_ge R_ned_from_body_{1, 3, 1, 3};
    vector_d hpr_{1, 3};
};
