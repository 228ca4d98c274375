#pragma once

#include <Eigen/Core>

/// How far linear interpolation between two samples of a motion can be from the motion itself: the bound
/// a·h²/8 of a curve whose second derivative is at most a, over an interval of h, with a taken from the
/// second differences of the samples around it.
namespace interpolation_bound {

/// The acceleration (units/s²) of three samples p0, p1, p2 at times t0 < t1 < t2 (s), as their second
/// difference gives it: |2·((p2 − p1)/(t2 − t1) − (p1 − p0)/(t1 − t0)) / (t2 − t0)|.
double acceleration(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2, double t0_s,
                    double t1_s, double t2_s);

/// The angular acceleration (rad/s²) of three attitudes (rotations body → common axes) at times
/// t0 < t1 < t2 (s): the second difference of the rotation, from the angular velocities of the two steps
/// (each step's rotation vector on the common axes over its interval).
double angular_acceleration(const Eigen::Matrix3d& R0, const Eigen::Matrix3d& R1, const Eigen::Matrix3d& R2,
                            double t0_s, double t1_s, double t2_s);

/// The largest error of linear interpolation over interval_s seconds of a motion whose acceleration is at
/// most `acceleration` (units/s²): acceleration·h²/8, in the units of the motion.
inline double linear_interpolation_error(double acceleration, double interval_s) {
    return acceleration * interval_s * interval_s / 8.0;
}

}  // namespace interpolation_bound
