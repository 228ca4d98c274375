/*
 * Turns each heading-pitch-roll triple into a rotation vector (rotation matrix, then logarithm),
 * caches the last two in known_, blends the vectors linearly and maps the result back through the
 * exponential.
 */
#include "attitude_interpolation.h"

#include <cstring>

#include "angles.h"

Eigen::Vector3d attitude_interpolation::rotation_vector_of(const double (&hpr_deg)[3], int slot) {
    for (const known_attitude& known : known_) {
        // the same bits give the same rotation vector
        if (known.set && std::memcmp(known.hpr_deg, hpr_deg, sizeof hpr_deg) == 0) {
            known_attitude& kept = known_[slot];
            // A match found in the other slot is copied into this one, so each input ends up
            // cached in its own slot.
            if (&kept != &known) kept = known;
            return kept.rotation_vector;
        }
    }
    const double k = angles::degree;
    geodesy_.hpr_to_Lned_r_Bfrd(hpr_deg[0] * k, hpr_deg[1] * k, hpr_deg[2] * k, R1_);
    geodesy_.logarithm(R1_, r1_);
    known_attitude& kept = known_[slot];
    std::memcpy(kept.hpr_deg, hpr_deg, sizeof hpr_deg);
    kept.rotation_vector = r1_.eigen();
    kept.set = true;
    return kept.rotation_vector;
}

const Eigen::Matrix3d& attitude_interpolation::at(const double (&hpr1_deg)[3], const double (&hpr2_deg)[3],
                                                  double w) {
    const Eigen::Vector3d r1 = rotation_vector_of(hpr1_deg, 0);
    Eigen::Vector3d r2 = rotation_vector_of(hpr2_deg, 1);
    const double angle_2 = r2.norm();
    if (angle_2 > 0.0) {
        // The same rotation reversed about its axis: for angle_2 = 3 rad the alternative has
        // length 2π − 3 ≈ 3.28 rad in the opposite direction, chosen only when nearer r1.
        const Eigen::Vector3d r2_other = r2 * ((angle_2 - 2.0 * angles::pi) / angle_2);
        if ((r2_other - r1).norm() < (r2 - r1).norm()) r2 = r2_other;
    }
    // r_ is indexed from 1, the Eigen vectors from 0.
    for (int i = 1; i <= 3; ++i) r_(i) = r1(i - 1) + w * (r2(i - 1) - r1(i - 1));
    geodesy_.exponential(r_, R_);
    interpolated_ = R_.eigen();
    return interpolated_;
}
