#include "analysis/systematic_error_estimator.h"

#include <cmath>

#include <fmt/format.h>

#include "angles.h"
#include "plan/run_plan.h"
#include "wgs84.h"

systematic_error_estimator::systematic_error_estimator(const run_plan& plan)
    : lph_(plan.output_frame() == frame_code::LPH_ENU_HPR),
      reference_velocity_(plan.conversion_of(true).velocity),
      with_lever_arm_(plan.conversion_of(true).attitude),
      fit_(with_lever_arm_) {}

void systematic_error_estimator::horizontal(const tPVA_epoch& e, double& north, double& east) {
    if (!lph_) {
        north = e.pos[0];
        east = e.pos[1];
        return;
    }
    if (!has_origin_) {
        has_origin_ = true;
        origin_lat_ = e.pos[0];
        origin_lon_ = e.pos[1];
        const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(e.pos[0], e.pos[2]);
        metres_lat_ = metres.latitude;
        metres_lon_ = metres.longitude;
    }
    north = (e.pos[0] - origin_lat_) * metres_lat_;
    east = angles::longitude_difference(origin_lon_, e.pos[1]) * metres_lon_;
}

void systematic_error_estimator::trajectory_epoch(const tPVA_epoch& E, std::optional<double> speed) {
    (void)speed;
    double north = 0.0, east = 0.0;
    horizontal(E, north, east);
    search_.add_input(E.time, north, east);
}

void systematic_error_estimator::compared(const compared_epoch& c) {
    if (c.reference_before == nullptr || c.reference_after == nullptr || c.input == nullptr) return;
    const tPVA_epoch& R1 = *c.reference_before;
    const tPVA_epoch& R2 = *c.reference_after;
    const tPVA_epoch& E = *c.input;

    if (!any_reference_ || R1.time > last_reference_time_) {
        double north = 0.0, east = 0.0;
        horizontal(R1, north, east);
        search_.add_reference(R1.time, north, east);
        any_reference_ = true;
        last_reference_time_ = R1.time;
    }

    const double span = R2.time - R1.time;
    const double w = span > 0.0 ? (E.time - R1.time) / span : 0.0;
    // Output axes: North, East, Down, or North, East, Up for latitude, longitude, height.
    Eigen::Vector3d v;
    if (reference_velocity_) {
        double vel[3];
        for (int i = 0; i < 3; ++i) vel[i] = R1.vel[i] + w * (R2.vel[i] - R1.vel[i]);
        if (lph_) v << vel[1], vel[0], vel[2];  // East, North, Up
        else v << vel[0], vel[1], vel[2];
    } else {
        if (!(span > 0.0)) return;  // no velocity to difference at a hole of the reference
        if (lph_) {
            const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(R1.pos[0], R1.pos[2]);
            v << metres.latitude * (R2.pos[0] - R1.pos[0]),
                metres.longitude * angles::longitude_difference(R1.pos[1], R2.pos[1]), R2.pos[2] - R1.pos[2];
        } else {
            v << R2.pos[0] - R1.pos[0], R2.pos[1] - R1.pos[1], R2.pos[2] - R1.pos[2];
        }
        v /= span;
    }

    Eigen::Matrix3d R = Eigen::Matrix3d::Zero();
    if (with_lever_arm_) {
        // The reference's attitude at E's time, as the comparison interpolates it (the same rule when the
        // attitudes are not compared).
        R = c.reference_attitude != nullptr ? *c.reference_attitude : reference_attitude_at_.at(R1.att, R2.att, w);
        if (lph_) R.row(2) = -R.row(2);  // Up
    }
    const tPVA_epoch& d = *c.differences;
    fit_.add(Eigen::Vector3d(d.pos[0], d.pos[1], d.pos[2]), v, R);
}

systematic_error_estimator::results systematic_error_estimator::estimate() const {
    results found;
    found.fit = fit_.solve();
    found.whole_seconds = search_.find();
    if (lph_) found.axes[2] = "up";
    return found;
}

std::vector<std::string> systematic_error_estimator::warnings(const results& found, double max_time_offset) {
    std::vector<std::string> items;
    const systematic_errors& f = found.fit;
    const std::string explains =
        fmt::format("RMS position error {:.4f} m before, {:.4f} m after removing the fitted offset, time offset and "
                    "lever arm, over {} compared epochs",
                    f.rms_before, f.rms_after, f.epochs);
    if (f.solved && f.time_offset_observable && std::fabs(f.time_offset) > 3.0 * f.time_offset_std &&
        std::fabs(f.time_offset) > max_time_offset)
        items.push_back(fmt::format(
            "The input looks {:.1f} ms {} against the reference: estimated time offset {:.6f} s ± {:.6f} s (limit "
            "max_time_offset {} s); {}. A time_offset of {:.6f} s under pathscore_IO/input/trajectory corrects it",
            1000.0 * std::fabs(f.time_offset), f.time_offset > 0.0 ? "late" : "early", f.time_offset,
            f.time_offset_std, max_time_offset, explains, -f.time_offset));
    if (f.solved && f.lever_arm_observable) {
        bool beyond = false;
        for (int i = 0; i < 3; ++i)
            beyond = beyond || (std::fabs(f.lever_arm[i]) > 3.0 * f.lever_arm_std[i] &&
                                std::fabs(f.lever_arm[i]) > lever_arm_warning);
        if (beyond)
            items.push_back(fmt::format(
                "The input measures another point than the reference: estimated lever-arm mismatch {:.4f} {:.4f} "
                "{:.4f} m ± {:.4f} {:.4f} {:.4f} m in the reference's body axes (forward, right, down); {}. A "
                "lever_arm of {:.4f} {:.4f} {:.4f} under pathscore_IO/input/trajectory corrects it",
                f.lever_arm[0], f.lever_arm[1], f.lever_arm[2], f.lever_arm_std[0], f.lever_arm_std[1],
                f.lever_arm_std[2], explains, -f.lever_arm[0] + 0.0, -f.lever_arm[1] + 0.0, -f.lever_arm[2] + 0.0));
    }
    if (found.whole_seconds) {
        const whole_second_offset_search::finding& w = *found.whole_seconds;
        const double k = w.offset_s;
        const double magnitude = std::fabs(k);
        std::string amount = fmt::format("{:g} s", magnitude);
        if (std::fmod(magnitude, 3600.0) == 0.0)
            amount = fmt::format("{:g} h", magnitude / 3600.0);
        std::string hint;
        if (magnitude >= 17.0 && magnitude <= 19.0) hint = ": UTC taken for GPS time?";
        else if (std::fmod(magnitude, 3600.0) == 0.0) hint = ": a time zone?";
        items.push_back(fmt::format(
            "the input looks {} {}{} (horizontal RMS error {:.3f} m with the input's times moved by {:g} s, "
            "{:.3f} m without, on {} epochs thinned to one a second or fewer; not applied: a time_offset of {:g} "
            "under pathscore_IO/input/trajectory would apply it)",
            amount, k > 0.0 ? "late" : "early", hint, w.rms_with, -k, w.rms_without, w.epochs, -k));
    }
    return items;
}
