/*
 * Carries each run's compared epochs into a least-squares fit of offset, time offset and lever arm
 * (systematic_error_fit) and into a whole-second time-offset search (whole_second_offset_search).
 * trajectory_epoch passes every input epoch's horizontal position to the search. compared passes
 * each new reference epoch to the search, then builds the reference velocity at the input's time
 * and a body-to-output rotation, tracks the unwrapped heading, and adds the position differences
 * to the fit. horizontal sets a single LPH origin on its first call, from either callback, and
 * every later position of both trajectories is measured from it. estimate solves both and marks
 * what is determined; warnings turns a result into report lines.
 */
#include "analysis/systematic_error_estimator.h"

#include <cmath>

#include <fmt/format.h>

#include "angles.h"
#include "geodesy.h"
#include "wgs84.h"

namespace {

// Gives the label kept in results::lever_arm_axes; warnings compares that label with "input
// attitude". A value outside the three cases gives the empty string.
const char* name_of(run_plan::lever_arm_axes axes) {
    switch (axes) {
        case run_plan::lever_arm_axes::reference_attitude: return "reference attitude";
        case run_plan::lever_arm_axes::input_attitude: return "input attitude";
        case run_plan::lever_arm_axes::course_over_ground: return "course over ground";
    }
    return "";
}

}  // namespace

// The fit always carries the lever arm, but its down component only when a full attitude turns it:
// the course over ground gives a heading only. Without a max_time_offset requirement the default
// threshold is used.
systematic_error_estimator::systematic_error_estimator(const run_plan& plan)
    : lph_(plan.output_frame() == frame_code::LPH_ENU_HPR),
      reference_velocity_(plan.conversion_of(true).velocity),
      axes_(plan.systematic().axes),
      robust_(plan.systematic().robust),
      max_time_offset_(plan.options().requirements_.max_time_offset.value_or(
          accuracy_requirements::default_max_time_offset)),
      fit_(true, axes_ != run_plan::lever_arm_axes::course_over_ground) {}

// Projects LPH positions onto a flat plane about the origin, with metres per degree taken once at
// the origin: 0.001° of latitude is about 111 m. Other outputs pass their first two axes through
// unchanged.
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
    // longitude_difference keeps the step short across ±180°.
    east = angles::longitude_difference(origin_lon_, e.pos[1]) * metres_lon_;
}

void systematic_error_estimator::trajectory_epoch(const tPVA_epoch& E, std::optional<double> speed) {
    (void)speed;
    double north = 0.0, east = 0.0;
    horizontal(E, north, east);
    search_.add_input(E.time, north, east);
}

void systematic_error_estimator::compared(const compared_epoch& c) {
    // An epoch without both bracketing reference epochs and the input gives the fit nothing to
    // use.
    if (c.reference_before == nullptr || c.reference_after == nullptr || c.input == nullptr) return;
    const tPVA_epoch& R1 = *c.reference_before;
    const tPVA_epoch& R2 = *c.reference_after;
    const tPVA_epoch& E = *c.input;

    // Consecutive compared epochs often share R1; adding it only when its time advances keeps each
    // reference epoch in the search once.
    if (!any_reference_ || R1.time > last_reference_time_) {
        double north = 0.0, east = 0.0;
        horizontal(R1, north, east);
        search_.add_reference(R1.time, north, east);
        any_reference_ = true;
        last_reference_time_ = R1.time;
    }

    const double span = R2.time - R1.time;
    // The input's place between the two reference epochs: R1 at 10.0 s, R2 at 10.2 s and E at
    // 10.05 s give w = 0.25. A zero span gives w = 0, so R1's values are used.
    const double w = span > 0.0 ? (E.time - R1.time) / span : 0.0;
    // Output axes: North, East, Down, or North, East, Up for latitude, longitude, height.
    Eigen::Vector3d v;
    if (reference_velocity_) {
        double vel[3];
        for (int i = 0; i < 3; ++i) vel[i] = R1.vel[i] + w * (R2.vel[i] - R1.vel[i]);
        // The velocity columns are taken as East, North, Up here and reordered so that v is North,
        // East, Up.
        if (lph_) v << vel[1], vel[0], vel[2];  // East, North, Up
        else v << vel[0], vel[1], vel[2];
    } else {
        if (!(span > 0.0)) return;  // no velocity to difference at a hole of the reference
        if (lph_) {
            const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(R1.pos[0], R1.pos[2]);
            // Degree differences become metres at R1; dividing by the span gives one mean velocity
            // over R1 to R2.
            v << metres.latitude * (R2.pos[0] - R1.pos[0]),
                metres.longitude * angles::longitude_difference(R1.pos[1], R2.pos[1]), R2.pos[2] - R1.pos[2];
        } else {
            v << R2.pos[0] - R1.pos[0], R2.pos[1] - R1.pos[1], R2.pos[2] - R1.pos[2];
        }
        v /= span;
    }

    // The body axes to North, East, Down; zero where the course over ground gives no heading.
    Eigen::Matrix3d R = Eigen::Matrix3d::Zero();
    // R must take body axes to North, East, Down; the third row is flipped later for LPH.
    switch (axes_) {
        case run_plan::lever_arm_axes::reference_attitude:
            // The reference's attitude at E's time, as the comparison interpolates it (the same rule when the
            // attitudes are not compared).
            R = c.reference_attitude != nullptr ? *c.reference_attitude : reference_attitude_at_.at(R1.att, R2.att, w);
            break;
        case run_plan::lever_arm_axes::input_attitude:
            R = ned_from_body_rotation(angles::to_radians(E.att[0]), angles::to_radians(E.att[1]),
                                       angles::to_radians(E.att[2]));
            break;
        case run_plan::lever_arm_axes::course_over_ground:
            // v is North, East first on both output axes; pitch and roll zero.
            if (std::hypot(v(0), v(1)) > course_speed) R = ned_from_body_rotation(std::atan2(v(1), v(0)), 0.0, 0.0);
            break;
    }
    // Column 0 is the body's forward axis in North, East, Down; its horizontal part gives the
    // heading.
    if (R(0, 0) != 0.0 || R(1, 0) != 0.0) {
        // The span of the heading: each step the short way round.
        const double heading = angles::to_degrees(std::atan2(R(1, 0), R(0, 0)));
        if (!any_heading_) {
            any_heading_ = true;
            heading_ = heading;
        }
        // From 179° to −179° the step is +2°, so the unwrapped heading reaches 181° instead of
        // jumping by 358°.
        heading_unwrapped_ += angles::longitude_difference(heading_, heading);  // the same wrap at ±180°
        heading_ = heading;
        heading_min_ = std::min(heading_min_, heading_unwrapped_);
        heading_max_ = std::max(heading_max_, heading_unwrapped_);
    }
    // With Up as the third output axis, the down row of the rotation changes sign.
    if (lph_) R.row(2) = -R.row(2);  // Up
    const tPVA_epoch& d = *c.differences;
    fit_.add(Eigen::Vector3d(d.pos[0], d.pos[1], d.pos[2]), v, R);
}

systematic_error_estimator::results systematic_error_estimator::estimate() const {
    results found;
    found.fit = fit_.solve(robust_);
    found.whole_seconds = search_.find();
    if (lph_) found.axes[2] = "up";
    found.lever_arm_axes = name_of(axes_);
    found.heading_span_deg = heading_max_ - heading_min_;
    systematic_errors& f = found.fit;
    // When the lever arm was dropped as unobservable yet the heading turned by more than 30°, an
    // unmodelled lever arm can pass for a time offset.
    found.time_offset_information_only =
        f.solved && !f.lever_arm_observable && found.heading_span_deg > heading_span_for_lever_arm;
    mark_determined(f, max_time_offset_);
    return found;
}

void systematic_error_estimator::mark_determined(systematic_errors& f, double max_time_offset) {
    if (!f.solved) return;
    // offset_warning / 3 is about 0.0167 m.
    for (int i = 0; i < 3; ++i) f.offset_determined[i] = f.offset_std[i] < offset_warning / 3.0;
    f.time_offset_determined = f.time_offset_observable && f.time_offset_std < max_time_offset / 3.0;
    // The down component counts only when it was in the model.
    for (int i = 0; i < 3; ++i)
        f.lever_arm_determined[i] = f.lever_arm_observable && (i < 2 || f.lever_arm_down_in_model) &&
                                    f.lever_arm_std[i] < lever_arm_warning / 3.0;
}

std::vector<std::string> systematic_error_estimator::warnings(const results& found, double max_time_offset) {
    std::vector<std::string> items;
    const systematic_errors& f = found.fit;
    // The RMS before and after the fit goes into every warning line, so the fit's effect can be
    // judged.
    const std::string explains =
        fmt::format("RMS position error {:.4f} m before, {:.4f} m after removing the fitted offset, time offset and "
                    "lever arm, over {} compared epochs",
                    f.rms_before, f.rms_after, f.epochs);
    // τ = 0.012 s with a standard error of 0.002 s and a limit of 0.005 s warns "12.0 ms late" and
    // suggests −0.012 s.
    if (f.solved && f.time_offset_determined && !found.time_offset_information_only &&
        std::fabs(f.time_offset) > 3.0 * f.time_offset_std && std::fabs(f.time_offset) > max_time_offset)
        items.push_back(fmt::format(
            "The input looks {:.1f} ms {} against the reference: estimated time offset {:.6f} s ± {:.6f} s (limit "
            "max_time_offset {} s); {}. A time_offset of {:.6f} s under pathscore_IO/input/trajectory corrects it",
            1000.0 * std::fabs(f.time_offset), f.time_offset > 0.0 ? "late" : "early", f.time_offset,
            f.time_offset_std, max_time_offset, explains, -f.time_offset));
    if (f.solved && f.lever_arm_observable) {
        static constexpr const char* component[3] = {"forward", "right", "down"};
        bool beyond = false;
        std::string undetermined;
        double correction[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < 3; ++i) {
            if (!f.lever_arm_determined[i]) {
                undetermined += std::string(undetermined.empty() ? "" : ", ") + component[i];
                continue;
            }
            // Adding 0.0 turns −0.0 into +0.0, so a zero estimate is not printed as a negative
            // correction.
            correction[i] = -f.lever_arm[i] + 0.0;
            // Only determined components can raise the warning; undetermined ones are named and
            // left at 0 in the correction.
            beyond = beyond || (std::fabs(f.lever_arm[i]) > 3.0 * f.lever_arm_std[i] &&
                                std::fabs(f.lever_arm[i]) > lever_arm_warning);
        }
        if (beyond)
            items.push_back(fmt::format(
                "The input measures another point than the reference: estimated lever-arm mismatch {:.4f} {:.4f} "
                "{:.4f} m ± {:.4f} {:.4f} {:.4f} m in the {}'s body axes (forward, right, down); {}. A "
                "lever_arm of {:.4f} {:.4f} {:.4f} under pathscore_IO/input/trajectory corrects it{}",
                f.lever_arm[0], f.lever_arm[1], f.lever_arm[2], f.lever_arm_std[0], f.lever_arm_std[1],
                f.lever_arm_std[2], found.lever_arm_axes == std::string("input attitude") ? "input" : "reference",
                explains, correction[0], correction[1], correction[2],
                undetermined.empty() ? std::string()
                                     : " (" + undetermined + " not determined: left at 0)"));
    }
    if (found.whole_seconds) {
        const whole_second_offset_search::finding& w = *found.whole_seconds;
        const double k = w.offset_s;
        const double magnitude = std::fabs(k);
        std::string amount = fmt::format("{:g} s", magnitude);
        // Whole hours are printed in hours, and they hint at a time zone.
        if (std::fmod(magnitude, 3600.0) == 0.0)
            amount = fmt::format("{:g} h", magnitude / 3600.0);
        std::string hint;
        // An offset around 18 s matches the gap between GPS time and UTC.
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
