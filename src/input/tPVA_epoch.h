#pragma once

#include <cstddef>
#include <cstdint>

/// One trajectory sample: 28 doubles in a fixed order, shared with the binary record files.
/// Units and axes depend on the frame (see pathscore_frame_converter):
///   LPH_ENU_HPR:   pos = latitude (deg), longitude (deg), height (m); vel = East, North, Up (m/s);
///                  att = heading, pitch, roll (deg)
///   NED_NED_HPR:   pos = North, East, Down offsets from the local origin (m); vel = N, E, D (m/s); att = HPR (deg)
///   ECEF_ECEF_EXP: pos = X, Y, Z (m); vel = X, Y, Z (m/s); att = rotation vector of body-to-ECEF (rad)
/// Standard deviations share the units of their quantity; correlations are the pairs (1,2), (1,3), (2,3).
struct tPVA_epoch {
    double time = 0.0;
    double pos[3] = {0.0, 0.0, 0.0};
    double vel[3] = {0.0, 0.0, 0.0};
    double att[3] = {0.0, 0.0, 0.0};
    double std_pos[3] = {0.0, 0.0, 0.0};
    double std_vel[3] = {0.0, 0.0, 0.0};
    double std_att[3] = {0.0, 0.0, 0.0};
    double cor_pos[3] = {0.0, 0.0, 0.0};
    double cor_vel[3] = {0.0, 0.0, 0.0};
    double cor_att[3] = {0.0, 0.0, 0.0};
    /// The solution-quality flag the file gives the epoch (RTKLIB's Q, a general file's COL_QUALITY), or
    /// no_quality. Not one of the 28 fields: no record file holds it.
    std::int32_t quality = no_quality;

    static constexpr int field_count = 28;
    static constexpr std::int32_t no_quality = -1;

    /// Field k (0..27) in record order.
    double& field(int k) { return (&time)[k]; }
    double field(int k) const { return (&time)[k]; }
};

static_assert(offsetof(tPVA_epoch, quality) == tPVA_epoch::field_count * sizeof(double),
              "the 28 fields of tPVA_epoch must be packed doubles");
