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

class run_plan;

/// Estimates, as the compared epochs pass, the systematic errors of the input against the reference (a
/// constant offset, a time offset, a lever-arm mismatch: systematic_error_fit) and looks for a time offset
/// of whole seconds (whole_second_offset_search). Takes the position differences of each compared epoch
/// and the reference epochs they were formed with: the reference velocity from its velocity columns when
/// they are read, else differenced from its positions; its attitude (interpolated at the input's time)
/// when it is read, else the lever arm stays out of the model. Constant memory; nothing is allocated per
/// epoch but the thinned time lines' amortised growth.
class systematic_error_estimator : public epoch_sink {
public:
    /// What the run found, with the names of the output axes and the whole-second offset, when one was found.
    struct results {
        systematic_errors fit;
        std::optional<whole_second_offset_search::finding> whole_seconds;
        const char* axes[3] = {"north", "east", "down"};
    };

    explicit systematic_error_estimator(const run_plan& plan);

    void trajectory_epoch(const tPVA_epoch& E, std::optional<double> speed) override;
    void compared(const compared_epoch& c) override;

    /// The estimates over the epochs compared so far.
    results estimate() const;

    /// The "WARN" items a result calls for: a time offset beyond both 3 standard errors and
    /// `max_time_offset` (s), a lever-arm component beyond both 3 standard errors and lever_arm_warning,
    /// a whole-second offset. Each says what it explains and how to correct it.
    static std::vector<std::string> warnings(const results& found, double max_time_offset);
    /// A lever-arm component (m) above which, and above 3 standard errors, the run warns.
    static constexpr double lever_arm_warning = 0.05;

private:
    /// North and East (m) of a position in the output frame, on fixed axes shared by both trajectories.
    void horizontal(const tPVA_epoch& e, double& north, double& east);

    bool lph_ = false;                    // output in latitude, longitude, height: axes north, east, up
    bool reference_velocity_ = false;     // the reference's velocity columns are read
    bool with_lever_arm_ = false;         // the reference's attitude is read: Δl is in the model
    systematic_error_fit fit_;
    whole_second_offset_search search_;
    double last_reference_time_ = 0.0;
    bool any_reference_ = false;
    // LPH output: the place the horizontal metres of the whole-second search count from.
    bool has_origin_ = false;
    double origin_lat_ = 0.0, origin_lon_ = 0.0;
    double metres_lat_ = 0.0, metres_lon_ = 0.0;
    attitude_interpolation reference_attitude_at_;
};
