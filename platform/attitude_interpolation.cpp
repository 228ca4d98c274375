#include "attitude_interpolation.h"

#include "angles.h"

const Eigen::Matrix3d& attitude_interpolation::at(const double (&hpr1_deg)[3], const double (&hpr2_deg)[3],
                                                  double w) {
    const double k = angles::degree;
    geodesy_.hpr_to_Lned_r_Bfrd(hpr1_deg[0] * k, hpr1_deg[1] * k, hpr1_deg[2] * k, R1_);
    geodesy_.logarithm(R1_, r1_);
    geodesy_.hpr_to_Lned_r_Bfrd(hpr2_deg[0] * k, hpr2_deg[1] * k, hpr2_deg[2] * k, R2_);
    geodesy_.logarithm(R2_, r2_);

    const Eigen::Vector3d r1 = r1_.eigen();
    const Eigen::Vector3d r2 = r2_.eigen();
    const double angle_2 = r2.norm();
    if (angle_2 > 0.0) {
        const Eigen::Vector3d r2_other = r2 * ((angle_2 - 2.0 * angles::pi) / angle_2);
        if ((r2_other - r1).norm() < (r2 - r1).norm()) r2_.eigen() = r2_other;
    }
    for (int i = 1; i <= 3; ++i) r_(i) = r1_(i) + w * (r2_(i) - r1_(i));
    geodesy_.exponential(r_, R_);
    interpolated_ = R_.eigen();
    return interpolated_;
}
