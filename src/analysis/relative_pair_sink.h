#pragma once

/// One pair of epochs of the relative errors, as it closes.
struct relative_pair {
    double start_time_s = 0.0;  ///< time of the start epoch i
    double end_time_s = 0.0;    ///< time of the end epoch j
    bool by_distance = true;    ///< a length of reference path (m); else a duration (s)
    double length = 0.0;        ///< the nominal length (m) or duration (s)
    /// The relative pose error E = (Q_i⁻¹Q_j)⁻¹(P_i⁻¹P_j): |t(E)| (m) and angle(E) (deg); NaN without attitudes.
    double pose_translation_m = 0.0;
    double pose_rotation_deg = 0.0;
    /// The relative position error r = (p_j − p_i) − (q_j − q_i) on North, East, Down at i (m).
    double position_ned_m[3] = {0.0, 0.0, 0.0};
};

/// What hears every pair of the relative errors (the record file of the pairs); drift_analysis calls it.
class relative_pair_sink {
public:
    virtual ~relative_pair_sink() = default;
    /// A pair has closed. Called in the order the pairs close: by end epoch, then distances before durations,
    /// each in the order of the options.
    virtual void pair(const relative_pair& p) = 0;
};
