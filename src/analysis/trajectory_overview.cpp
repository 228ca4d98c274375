/*
 * Builds the per-epoch distributions of the input trajectory. Each analysed epoch adds its
 * interval from the previous one, and its speed and stated σ when the plan has them. It is also
 * counted under its quality flag, and that flag's share is remembered so the comparison arriving
 * next can add its position error there. compared() therefore relies on following the
 * trajectory_epoch() call of the same epoch.
 */
#include "analysis/trajectory_overview.h"

#include <cmath>

#include "plan/run_plan.h"
#include "wgs84.h"

trajectory_overview::trajectory_overview(const run_plan& plan) {
    geodetic_ = plan.output_frame() == frame_code::LPH_ENU_HPR;
    speed_on_ = plan.trajectory().velocity;
    sigma_on_ = plan.position_covariance_in_output();
    quality_on_ = plan.trajectory().quality;
    position_compared_ = plan.comparing() && plan.options().ext_position_stat_ON_;
}

void trajectory_overview::trajectory_epoch(const tPVA_epoch& E, std::optional<double> speed) {
    (void)speed;  // analysed only when the options ask for it: taken here from the velocity itself
    // The first epoch has no predecessor, so it adds no interval.
    if (any_) intervals_.add(E.time - last_time_);
    any_ = true;
    last_time_ = E.time;
    if (speed_on_) speed_.add(std::sqrt(E.vel[0] * E.vel[0] + E.vel[1] * E.vel[1] + E.vel[2] * E.vel[2]));
    if (sigma_on_) {
        double north = E.std_pos[0];
        double east = E.std_pos[1];
        // In a geodetic frame σN and σE are in degrees, so they are scaled to metres at the
        // epoch's latitude and height before being combined.
        if (geodetic_) {
            const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(E.pos[0], E.pos[2]);
            north *= metres.latitude;
            east *= metres.longitude;
        }
        sigma_[0].add(std::sqrt(north * north + east * east));
        sigma_[1].add(E.std_pos[2]);
    }
    // Cleared on every epoch, so a comparison that follows an epoch without a flag is not credited
    // to an earlier epoch's flag.
    last_share_ = nullptr;
    if (quality_on_ && E.quality != tPVA_epoch::no_quality) {
        last_share_ = &by_quality_[E.quality];
        ++last_share_->epochs;
    }
}

void trajectory_overview::compared(const compared_epoch& c) {
    // The comparison of an epoch follows its analysis: it belongs to the flag just counted.
    if (!position_compared_ || last_share_ == nullptr || c.differences == nullptr) return;
    const double* d = c.differences->pos;
    last_share_->errors.add_position(Eigen::Vector3d(d[0], d[1], d[2]));
}
