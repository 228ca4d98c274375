/*
 * Estimates linear and angular acceleration from three timed samples by second differences.
 */
#include "interpolation_bound.h"

#include <Eigen/Geometry>

namespace interpolation_bound {

double acceleration(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2, double t0_s,
                    double t1_s, double t2_s) {
    const Eigen::Vector3d v01 = (p1 - p0) / (t1_s - t0_s);
    const Eigen::Vector3d v12 = (p2 - p1) / (t2_s - t1_s);
    // Example: positions 0, 1, 4 at times 0, 1, 2 give step velocities 1 and 3, so 2·(3−1)/2 = 2.
    return (2.0 * (v12 - v01) / (t2_s - t0_s)).norm();
}

double angular_acceleration(const Eigen::Matrix3d& R0, const Eigen::Matrix3d& R1, const Eigen::Matrix3d& R2,
                            double t0_s, double t1_s, double t2_s) {
    // Left-multiplying by the inverse puts each step's rotation on the common axes; its angle
    // times its axis, over the interval, is that step's angular velocity.
    const Eigen::AngleAxisd step01(R1 * R0.transpose());
    const Eigen::AngleAxisd step12(R2 * R1.transpose());
    const Eigen::Vector3d w01 = step01.angle() * step01.axis() / (t1_s - t0_s);
    const Eigen::Vector3d w12 = step12.angle() * step12.axis() / (t2_s - t1_s);
    return (2.0 * (w12 - w01) / (t2_s - t0_s)).norm();
}

}  // namespace interpolation_bound
