#pragma once

#include <string>

#include <Eigen/Core>

#include "matrix.h"
#include "input/tPVA_epoch.h"
#include "options/option_codes.h"
#include "geodesy.h"

class run_plan;

/// Expresses epochs of one trajectory (the input trajectory or the reference) in the output frame of the
/// run.
///
/// Frames: LPH_ENU_HPR (input and output), NED_NED_HPR (input and output, offsets from the options' local
/// origin on the axes of its tangent plane), ENU_ENU_HPR (input only, the same with East, North, Up axes)
/// and ECEF_ECEF_EXP (input only). A file in a local frame is written on its own axes (local_axes: enu, ned
/// or camera), turned to North, East, Down. In a run on local axes (run_plan::on_local_axes: no origin,
/// every trajectory local) a local epoch goes to the NED_NED_HPR output by that turn alone, with no geodesy. What a conversion needs of the run's plan (frames, boresight, local
/// origin, whether velocity, attitude and covariance are used) is copied once by set_plan, so a conversion
/// reads no option. All work objects are members built once, so a conversion touches no heap; one converter serves
/// one owner (it is not reentrant).
class pathscore_frame_converter {
public:
    /// The trajectory whose epochs a converter expresses in the output frame.
    enum class source { trajectory, reference };

    /// Builds the work objects and the WGS84 constants; not set up yet.
    pathscore_frame_converter();

    /// Copies what the conversion of `which` needs from the run's plan (run_plan::conversion_of: frame,
    /// boresight, velocity, attitude, covariance) and its local origin; the plan is not kept. Throws e_any
    /// "Invalid output CRF." when the output frame is neither LPH_ENU_HPR nor NED_NED_HPR.
    void set_plan(const run_plan& plan, source which = source::trajectory);
    /// Whether set_plan has run.
    bool is_set_up() const { return set_up_; }

    /// Converts an epoch from the frame of its trajectory into the output frame, applying the boresight and,
    /// for the trajectory with `Cxx_analysis_ON_`, propagating standard deviations and correlations; then
    /// the trajectory's lever arm: its position is moved by the lever arm turned by the epoch's attitude
    /// (after the boresight). The velocity and every standard deviation stay as converted. (The known time
    /// offset is added as the record is read: pathscore_input_manager.) An unhandled input frame leaves `out` untouched. `in` and `out` may be the same record.
    void convert_epoch(const tPVA_epoch& in, tPVA_epoch& out);

    /// Rotates the attitude of `in` (heading, pitch, roll in degrees) by the boresight (bh, bp, br in
    /// degrees): R_ned_from_body = R(in.att) · R(boresight)ᵀ, and rotates the attitude covariance with
    /// R(boresight)ᵀ. Writes `out.att`; writes `out.std_att`/`out.cor_att` only when every rotated
    /// variance exceeds 1e-10 deg², otherwise they keep what `out` held.
    void apply_boresight(const tPVA_epoch& in, tPVA_epoch& out, double bh, double bp, double br);

private:
    /// What the conversions read, copied from the plan by set_plan.
    struct settings {
        frame_code input = frame_code::unknown;  ///< the frame of the trajectory's file
        frame_code output = frame_code::unknown;
        double boresight[3] = {0.0, 0.0, 0.0};  ///< heading, pitch, roll (deg)
        bool velocity_on = false;  ///< the velocity is used by an analysis, a plot or the comparison
        bool attitude_on = false;  ///< the attitude likewise
        bool with_covariance = false;  ///< standard deviations and correlations are propagated
        bool is_reference = false;
        Eigen::Matrix3d ned_from_file = Eigen::Matrix3d::Identity();  ///< the file's axes to North, East, Down
        bool on_local_axes = false;  ///< local positions go to the NED output as they are, turned only
        double lever_arm[3] = {0.0, 0.0, 0.0};  ///< body forward, right, down (m)
        bool with_lever_arm = false;
    };

    /// ECEF_ECEF_EXP → LPH_ENU_HPR without covariance: time, position, and (when used) ENU velocity and
    /// heading/pitch/roll with the boresight applied; every statistic of `out` becomes 0.0.
    void ecef_to_lph(const tPVA_epoch& in, tPVA_epoch& out);

    /// ECEF_ECEF_EXP → LPH_ENU_HPR of a trajectory epoch with its 9×9 covariance (position, velocity,
    /// rotation vector) propagated; no boresight. Velocity or attitude not used are written as 0.0.
    void ecef_to_lph_with_covariance(const tPVA_epoch& in, tPVA_epoch& out);

    /// LPH_ENU_HPR → NED_NED_HPR: time, position offset from the local origin (on the North, East, Down axes
    /// of the origin's tangent plane) and, when used, the velocity on the local North, East, Down axes,
    /// propagating the position and velocity covariances when the covariance is propagated (otherwise every
    /// statistic of `out` becomes 0.0). The attitude of `out` is kept; a trajectory's attitude not used is
    /// cleared.
    void lph_to_ned(const tPVA_epoch& in, tPVA_epoch& out);

    /// Moves the position of `out` (output frame, attitude after the boresight) by R_body→NED · lever arm,
    /// on the axes its positions are expressed on; lat_deg, lon_deg are the epoch's geodetic place.
    void apply_lever_arm(tPVA_epoch& out, double lat_deg, double lon_deg);

    /// NED_NED_HPR or ENU_ENU_HPR input → NED_NED_HPR output of a run on local axes: the position, velocity
    /// and their covariances turned from the file's axes to North, East, Down; the attitude (already relative
    /// to those axes) kept. As lph_to_ned, a trajectory's attitude not used is cleared, and every statistic
    /// when the covariance is not propagated.
    void local_to_ned(const tPVA_epoch& in, tPVA_epoch& out);

    /// Sets R_origin_ to the ECEF-from-NED rotation at the local origin (computed once).
    void origin_axes();

    /// NED_NED_HPR or ENU_ENU_HPR input (positions and velocities on the fixed axes of the origin's tangent
    /// plane, heading/pitch/roll relative to the origin's NED axes) → LPH_ENU_HPR: position, ENU velocity and
    /// attitude at the epoch's own place, with the position and velocity covariances rotated alike.
    void local_to_lph(const tPVA_epoch& in, tPVA_epoch& out);

    /// Sets R_n_ to the rotation whose transpose takes an ECEF offset to the NED axes of the positions:
    /// those of the local origin's tangent plane, or, for an origin not near the Earth's surface (none
    /// given), those at the epoch's own (λ, φ). Also sets offset_ = xyz_ − origin.
    void position_axes(double lambda, double phi);

    bool set_up_ = false;
    settings settings_;
    geodesy geodesy_;

    const double a_;
    const double b_;
    const double e2_;

    // Work objects, reused by every conversion.
    vector_d xyz_{1, 3};
    vector_d lph_{1, 3};
    vector_d hpr_{1, 3};
    vector_d rotation_vector_{1, 3};
    vector_d vec_in_{1, 3};
    vector_d vec_out_{1, 3};
    vector_d offset_{1, 3};
    vector_d origin_{1, 3};  // the local origin (ECEF, m), copied by set_plan
    matrix_ge R_in_{1, 3, 1, 3};
    matrix_ge R_b_{1, 3, 1, 3};
    matrix_ge R_{1, 3, 1, 3};
    matrix_ge R_n_{1, 3, 1, 3};
    matrix_ge R_e_{1, 3, 1, 3};
    matrix_ge J_{1, 3, 1, 3};
    matrix_ge A_{1, 3, 1, 3};
    matrix_ge R_origin_{1, 3, 1, 3};  // ECEF-from-NED at the local origin
    bool origin_frame_valid_ = false;
    matrix_sy P_in_{1, 3, 1, 3};
    matrix_sy P_out_{1, 3, 1, 3};
    random_var rv_in_{1, 9};
    random_var rv_out_{1, 9};
};
