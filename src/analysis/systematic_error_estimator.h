#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/epoch_sink.h"
#include "analysis/systematic_error_fit.h"
#include "analysis/whole_second_offset_search.h"
#include "attitude_interpolation.h"
#include "matrix.h"
#include "options/option_codes.h"
#include "plan/run_plan.h"

/// Estimates, as the compared epochs pass, the systematic errors of the input against the reference (a
/// constant offset, a time offset, a lever-arm mismatch: systematic_error_fit) and looks for a time offset
/// of whole seconds (whole_second_offset_search). Takes the position differences of each compared epoch
/// and the reference epochs they were formed with: the reference velocity from its velocity columns when
/// they are read, else differenced from its positions. The lever arm is turned by every attitude there is
/// (run_plan::systematic_rule): the reference's (interpolated at the input's time), else the input's, else
/// the course over ground of the reference (its heading where it moves faster than course_speed, the
/// forward and right components only; slower epochs leave Δl out). Bounded memory; nothing is allocated
/// per epoch but the thinned lines' amortised growth.
class systematic_error_estimator : public epoch_sink {
public:
    /// What the run found, with the names of the output axes and the whole-second offset, when one was found.
    struct results {
        systematic_errors fit;
        std::optional<whole_second_offset_search::finding> whole_seconds;
        const char* axes[3] = {"north", "east", "down"};
        /// What turned Δl: "reference attitude", "input attitude" or "course over ground".
        const char* lever_arm_axes = "reference attitude";
        /// The span of the heading over the compared epochs (deg; the body's, or the course over ground's
        /// where the reference moves).
        double heading_span_deg = 0.0;
        /// τ is given for information only: Δl is not in the fit while the heading turned by more than
        /// heading_span_for_lever_arm, so a lever arm could look like a time offset.
        bool time_offset_information_only = false;
    };

    /// The horizontal speed (m/s) above which the course over ground gives a heading.
    static constexpr double course_speed = 1.0;
    /// A heading span (deg) over which a lever arm left out of the model could pass for a time offset.
    static constexpr double heading_span_for_lever_arm = 30.0;
    /// A component of b or Δl is determined when its standard error is below a third of this (m).
    static constexpr double offset_warning = 0.05;

    explicit systematic_error_estimator(const run_plan& plan);

    void trajectory_epoch(const tPVA_epoch& E, std::optional<double> speed) override;
    void compared(const compared_epoch& c) override;

    /// The estimates over the epochs compared so far.
    results estimate() const;

    /// The "WARN" items a result calls for: a determined time offset beyond both 3 standard errors and
    /// `max_time_offset` (s) (not one for information only), a determined lever-arm component beyond both
    /// 3 standard errors and lever_arm_warning, a whole-second offset. Each says what it explains and how to
    /// correct it; a correction holds the determined components only.
    static std::vector<std::string> warnings(const results& found, double max_time_offset);
    /// Marks each estimate of f determined when its standard error is below a third of its warning
    /// threshold: `max_time_offset` (s) for τ, offset_warning for b, lever_arm_warning for Δl.
    static void mark_determined(systematic_errors& f, double max_time_offset);
    /// A lever-arm component (m) above which, and above 3 standard errors, the run warns.
    static constexpr double lever_arm_warning = 0.05;

private:
    /// North and East (m) of a position in the output frame, on fixed axes shared by both trajectories.
    void horizontal(const tPVA_epoch& e, double& north, double& east);

    bool lph_ = false;                    // output in latitude, longitude, height: axes north, east, up
    bool reference_velocity_ = false;     // the reference's velocity columns are read
    run_plan::lever_arm_axes axes_;
    bool robust_ = true;
    double max_time_offset_ = 0.005;      // s: τ's warning threshold
    systematic_error_fit fit_;
    // The heading seen so far, unwrapped (deg), and its extremes.
    bool any_heading_ = false;
    double heading_ = 0.0, heading_unwrapped_ = 0.0, heading_min_ = 0.0, heading_max_ = 0.0;
    whole_second_offset_search search_;
    double last_reference_time_ = 0.0;
    bool any_reference_ = false;
    // LPH output: the place the horizontal metres of the whole-second search count from.
    bool has_origin_ = false;
    double origin_lat_ = 0.0, origin_lon_ = 0.0;
    double metres_lat_ = 0.0, metres_lon_ = 0.0;
    attitude_interpolation reference_attitude_at_;
};
