#pragma once

#include <Eigen/Core>

#include "geodesy.h"
#include "matrix.h"

/// The attitude between two epochs of a trajectory: the rotation vectors of the two body attitudes
/// interpolated component by component. The second is taken as whichever of its two vectors (angles θ and
/// θ − 2π about the same axis) lies nearer the first, so that the interpolation does not sweep through the
/// opposite attitude (a heading through ±180°, for one). Keeps its scratch: no call allocates.
/// Consecutive epochs of a trajectory mostly lie between the same two reference epochs or the next two,
/// so the rotation vectors of the last two attitudes given are kept and not computed again.
class attitude_interpolation {
public:
    /// The body attitude (NED from FRD) a fraction w (0 at the first, 1 at the second) of the way from the
    /// attitude hpr1 to hpr2 (heading, pitch, roll, degrees); valid until the next call.
    const Eigen::Matrix3d& at(const double (&hpr1_deg)[3], const double (&hpr2_deg)[3], double w);

private:
    /// An attitude given and its rotation vector.
    struct known_attitude {
        double hpr_deg[3];
        Eigen::Vector3d rotation_vector;
        bool set = false;
    };
    /// The rotation vector of the attitude hpr (degrees), from the two last given when it is one of them;
    /// it becomes the one kept in `slot`.
    Eigen::Vector3d rotation_vector_of(const double (&hpr_deg)[3], int slot);

    geodesy geodesy_;
    matrix_ge R1_{1, 3, 1, 3};
    matrix_ge R_{1, 3, 1, 3};
    vector_d r1_{1, 3};
    vector_d r_{1, 3};
    known_attitude known_[2];
    Eigen::Matrix3d interpolated_ = Eigen::Matrix3d::Identity();
};
