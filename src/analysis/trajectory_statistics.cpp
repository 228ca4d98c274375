/*
 * Accumulates the input trajectory's own statistics one epoch at a time. After initialize(),
 * add_epoch() is called for each epoch with its successor, and add_final_epoch() for the last one.
 * Both go through add_samples() for the component and speed statistics, while only add_epoch()
 * adds the step length, the interval and the gap test. The getters return copies of the
 * accumulators. The residuals and redundancies results are stored whole by their setters.
 */
#include "analysis/trajectory_statistics.h"

#include <cmath>
#include <utility>

#include "angles.h"
#include "contract.h"
#include "plan/run_plan.h"
#include "wgs84.h"

void trajectory_statistics::initialize(const run_plan& plan) {
    const pathscore_options& options = plan.options();
    data_gaps_rule_ = data_gap_rule::of(options.nominal_freq_, options.data_gap_threshold_, 0.0);
    position_stat_ON_ = options.position_stat_ON_;
    velocity_stat_ON_ = options.velocity_stat_ON_;
    velocity_speed_ON_ = options.velocity_speed_ON_;
    attitude_stat_ON_ = options.attitude_stat_ON_;
    Cxx_analysis_ON_ = options.Cxx_analysis_ON_;
    geodetic_output_ = plan.output_frame() == frame_code::LPH_ENU_HPR;
}

std::optional<double> trajectory_statistics::add_epoch(const tPVA_epoch& E, const tPVA_epoch& N) {
    const std::optional<double> speed = add_samples(E);
    trajectory_length_ += step_length(E, N);
    // fabs keeps the interval positive whatever the order of the two times.
    const double interval = std::fabs(N.time - E.time);
    ++interval_count_;
    // Running mean without a stored sum: intervals 1.0 then 2.0 give 1.0, then 1.0 + (2.0 − 1.0)/2
    // = 1.5.
    mean_interval_ += (interval - mean_interval_) / static_cast<double>(interval_count_);
    // Only intervals the rule calls gaps are counted, so the data-gap accumulator's own count is
    // the number of gaps.
    if (data_gaps_rule_.is_gap(interval)) data_gaps_.add_counted_sample(interval);
    return speed;
}

std::optional<double> trajectory_statistics::add_final_epoch(const tPVA_epoch& E) { return add_samples(E); }

std::optional<double> trajectory_statistics::add_samples(const tPVA_epoch& E) {
    ++epoch_count_;
    // The count including this epoch is the sample number for every accumulator, so all components
    // of one epoch share the same n.
    const int n = epoch_count_;

    for (int i = 0; i < 3; ++i) {
        if (position_stat_ON_) position_[i].add_sample(E.pos[i], n);
        if (velocity_stat_ON_) velocity_[i].add_sample(E.vel[i], n);
        if (attitude_stat_ON_) attitude_[i].add_sample(E.att[i], n);
    }
    if (Cxx_analysis_ON_) {
        for (int i = 0; i < 3; ++i) {
            if (position_stat_ON_) std_position_[i].add_sample(E.std_pos[i], n);
            if (velocity_stat_ON_) std_velocity_[i].add_sample(E.std_vel[i], n);
            if (attitude_stat_ON_) std_attitude_[i].add_sample(E.std_att[i], n);
        }
    }

    // Left empty unless speed is switched on, which tells the caller that no speed was analysed.
    std::optional<double> speed;
    if (velocity_speed_ON_) {
        speed = std::sqrt(E.vel[0] * E.vel[0] + E.vel[1] * E.vel[1] + E.vel[2] * E.vel[2]);
        speed_.add_sample(*speed, n);
    }
    return speed;
}

double trajectory_statistics::step_length(const tPVA_epoch& E, const tPVA_epoch& N) const {
    double d1 = E.pos[0] - N.pos[0];
    double d2 = E.pos[1] - N.pos[1];
    const double d3 = E.pos[2] - N.pos[2];
    if (geodetic_output_) {
        // Latitude and longitude steps are degrees: scale them to metres at E's latitude, on the ellipsoid.
        // A step across the ±180° meridian is the short way round.
        d2 = angles::longitude_difference(N.pos[1], E.pos[1]);
        // Height 0 is passed, so the scale is the one on the ellipsoid at E's latitude; the height
        // step d3 is already in metres and is not scaled.
        const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(E.pos[0], 0.0);
        d1 *= metres.latitude;
        d2 *= metres.longitude;
    }
    return std::sqrt(d1 * d1 + d2 * d2 + d3 * d3);
}

statistics_accumulator trajectory_statistics::get_position(int component) const {
    // Components are numbered 1 to 3 here and index the arrays from 0.
    PS_REQUIRE(component >= 1 && component <= 3);
    return position_[component - 1];
}

statistics_accumulator trajectory_statistics::get_velocity(int component) const {
    PS_REQUIRE(component >= 1 && component <= 3);
    return velocity_[component - 1];
}

statistics_accumulator trajectory_statistics::get_attitude(int component) const {
    PS_REQUIRE(component >= 1 && component <= 3);
    return attitude_[component - 1];
}

statistics_accumulator trajectory_statistics::get_std_position(int component) const {
    PS_REQUIRE(component >= 1 && component <= 3);
    return std_position_[component - 1];
}

statistics_accumulator trajectory_statistics::get_std_velocity(int component) const {
    PS_REQUIRE(component >= 1 && component <= 3);
    return std_velocity_[component - 1];
}

statistics_accumulator trajectory_statistics::get_std_attitude(int component) const {
    PS_REQUIRE(component >= 1 && component <= 3);
    return std_attitude_[component - 1];
}

void trajectory_statistics::set_residuals(std::vector<statistics_accumulator> residuals) {
    // A later call replaces the earlier results rather than adding to them.
    residuals_ = std::move(residuals);
    has_residuals_ = true;
}

void trajectory_statistics::set_redundancies(std::vector<redundancy_parameter> redundancies) {
    redundancies_ = std::move(redundancies);
    has_redundancies_ = true;
}
