#pragma once

#include <string>

#include "matrix.h"
#include "input/tPVA_epoch.h"
#include "the_geodesist.h"

class pathscore_options;

/// Expresses epochs of the input trajectory and of the reference in the output frame of the run.
///
/// Frame codes: "LPH_ENU_HPR" (input and output), "NED_NED_HPR" (input and output, offsets from the
/// options' local origin on the axes of its tangent plane), "ENU_ENU_HPR" (input only, the same with East,
/// North, Up axes) and "ECEF_ECEF_EXP" (input only). Boresights, the analysis switches and the covariance
/// switch are read from the options at every call. All work objects are members built once, so a
/// conversion touches no heap; one converter serves one owner (it is not reentrant).
class pathscore_frame_converter {
public:
    /// Builds the work objects and the WGS84 and angle constants; the options pointer is still unset.
    pathscore_frame_converter();

    /// Sets the options container read by every conversion (not owned; must outlive the converter's use).
    void set_options(pathscore_options* options) { options_ = options; }
    /// The options container in use, or null before set_options.
    pathscore_options* get_options() const { return options_; }

    /// Converts an input-trajectory epoch from the trajectory frame (`trajectory_input_CRF_`) into the
    /// output frame (`output_CRF_`), applying the trajectory boresight and, when `Cxx_analysis_ON_`,
    /// propagating standard deviations and correlations. An unhandled input frame leaves `out` untouched.
    /// Throws e_any "Invalid output CRF." when the output frame is neither LPH_ENU_HPR nor NED_NED_HPR.
    void convert_trajectory_epoch(const tPVA_epoch& in, tPVA_epoch& out);

    /// Converts a reference epoch from the reference frame (`ref_sol_CRF_`) into the output frame, with
    /// the reference boresight and without covariance propagation. Same failure as the trajectory form.
    void convert_reference_epoch(const tPVA_epoch& in, tPVA_epoch& out);

    /// Length of one degree of latitude (m) on WGS84 at the given geodetic latitude (degrees).
    double meters_per_degree_latitude(double latitude_deg) const;
    /// Length of one degree of longitude (m) on WGS84 at the given geodetic latitude (degrees).
    double meters_per_degree_longitude(double latitude_deg) const;

    /// Rotates the attitude of `in` (heading, pitch, roll in degrees) by the boresight (bh, bp, br in
    /// degrees): R_ned_from_body = R(in.att) · R(boresight)ᵀ, and rotates the attitude covariance with
    /// R(boresight)ᵀ. Writes `out.att`; writes `out.std_att`/`out.cor_att` only when every rotated
    /// variance exceeds 1e-10 deg², otherwise they keep what `out` held.
    void apply_boresight(const tPVA_epoch& in, tPVA_epoch& out, double bh, double bp, double br);

    /// ECEF_ECEF_EXP → LPH_ENU_HPR without covariance: time, position, and (when switched on) ENU
    /// velocity and heading/pitch/roll with the trajectory's or the reference's boresight applied.
    /// The trajectory form clears the statistics of `out` when `Cxx_analysis_ON_` is off; the reference
    /// form leaves them.
    void ecef_to_lph(const tPVA_epoch& in, tPVA_epoch& out, bool is_reference);

    /// ECEF_ECEF_EXP → LPH_ENU_HPR of a trajectory epoch with its 9×9 covariance (position, velocity,
    /// rotation vector) propagated; no boresight. Velocity or attitude switched off are written as 0.0.
    void ecef_to_lph_with_covariance(const tPVA_epoch& in, tPVA_epoch& out);

    /// LPH_ENU_HPR → NED_NED_HPR of a reference epoch: time, position offset from the local origin (on the
    /// North, East, Down axes of the origin's tangent plane) and, when the reference velocity is compared,
    /// the velocity on the local North, East, Down axes; every statistic of `out` becomes 0.0. The
    /// attitude of `out` is not touched.
    void lph_to_ned(const tPVA_epoch& in, tPVA_epoch& out);

    /// LPH_ENU_HPR → NED_NED_HPR of a trajectory epoch (position and velocity as in lph_to_ned),
    /// propagating the position and velocity covariances when `Cxx_analysis_ON_` (otherwise every
    /// statistic of `out` becomes 0.0). The attitude of `out` is kept (cleared when switched off).
    void lph_to_ned_with_covariance(const tPVA_epoch& in, tPVA_epoch& out);

private:
    enum class frame { LPH_ENU_HPR, NED_NED_HPR, ECEF_ECEF_EXP, ENU_ENU_HPR, other };

    static frame input_frame_of(const std::string& code);
    frame output_frame() const;

    /// Sets R_origin_ to the ECEF-from-NED rotation at the options' local origin (kept while the origin
    /// stays the same) and origin_ to the origin.
    void origin_axes();

    /// NED_NED_HPR or ENU_ENU_HPR input (positions and velocities on the fixed axes of the origin's tangent
    /// plane, heading/pitch/roll relative to the origin's NED axes) → LPH_ENU_HPR: position, ENU velocity and
    /// attitude at the epoch's own place, with the position and velocity covariances rotated alike.
    void local_to_lph(const tPVA_epoch& in, tPVA_epoch& out, bool is_enu);

    /// Sets R_n_ to the rotation whose transpose takes an ECEF offset to the NED axes of the positions:
    /// those of the local origin's tangent plane, or, for an origin not near the Earth's surface (none
    /// given), those at the epoch's own (λ, φ). Also sets offset_ = xyz_ − origin.
    void position_axes(double lambda, double phi);

    // Whether a quantity of the trajectory (or of the reference) is used by any analysis, plot or
    // comparison, and so must be expressed in the output frame.
    bool trajectory_velocity_on() const;
    bool trajectory_attitude_on() const;
    bool reference_velocity_on() const;
    bool reference_attitude_on() const;

    pathscore_options* options_ = nullptr;
    the_geodesist geodesist_;

    const double a_;
    const double b_;
    const double e2_;
    const double pi_;
    const double deg_per_rad_;
    const double rad_per_deg_;

    // Work objects, reused by every conversion.
    vector_d xyz_{1, 3};
    vector_d lph_{1, 3};
    vector_d hpr_{1, 3};
    vector_d rotation_vector_{1, 3};
    vector_d vec_in_{1, 3};
    vector_d vec_out_{1, 3};
    vector_d offset_{1, 3};
    vector_d origin_{1, 3};
    matrix_ge R_in_{1, 3, 1, 3};
    matrix_ge R_b_{1, 3, 1, 3};
    matrix_ge R_{1, 3, 1, 3};
    matrix_ge R_n_{1, 3, 1, 3};
    matrix_ge R_e_{1, 3, 1, 3};
    matrix_ge J_{1, 3, 1, 3};
    matrix_ge A_{1, 3, 1, 3};
    matrix_ge R_origin_{1, 3, 1, 3};  // ECEF-from-NED at the cached origin
    double cached_origin_[3] = {0.0, 0.0, 0.0};
    bool origin_frame_valid_ = false;
    matrix_sy P_in_{1, 3, 1, 3};
    matrix_sy P_out_{1, 3, 1, 3};
    random_var rv_in_{1, 9};
    random_var rv_out_{1, 9};
};
