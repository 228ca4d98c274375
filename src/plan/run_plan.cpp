/*
 * Builds the run plan once, from the options and from what each input file carries. The full
 * constructor checks the lever arms first. It then switches off what the trajectory cannot feed,
 * then what the reference cannot, and may take a local origin. Only then does it derive the
 * conversions, protection levels, systematic fit and drift rule. The order matters: derive and
 * derive_drift read the switches as the follow steps left them. The options-only constructor skips
 * every file check.
 */
#include "plan/run_plan.h"

#include <fmt/format.h>

#include "angles.h"
#include "e_any.h"
#include "geodesy.h"
#include "matrix.h"
#include "monitoring/err_report.h"
#include "wgs84.h"

namespace {

// Joined to the reader class, this names the origin of every layout warning and exception, e.g.
// "pathscore_general_reader.check_metadata".
constexpr const char* check_method = "check_metadata";

// With a null report the warning is dropped, but the caller still switches the analysis off.
void warn(err_report* errors, const input_contents& file, const std::string& text) {
    if (errors != nullptr) errors->warn(file.reader + "." + check_method, text, err_item::failure_code);
}

}  // namespace

run_plan::run_plan(const pathscore_options& options, const input_contents& trajectory,
                   const input_contents* reference, err_report* errors)
    : options_(options), names_(options), trajectory_(trajectory) {
    // Without external assessment a passed reference is ignored, and reference_attitude_ keeps its
    // default true.
    const input_contents* compared_with = options_.external_assessment_ON_ ? reference : nullptr;
    if (compared_with != nullptr) reference_attitude_ = compared_with->attitude;
    // Checked against the file layouts before any switch changes, so the throw does not depend on
    // the follow steps.
    check_lever_arms(compared_with);
    follow_trajectory(errors);
    if (compared_with != nullptr) follow_reference(*compared_with, errors);
    take_local_origin(compared_with, errors);
    // Must follow the follow steps: derive copies switches they may have cleared.
    derive();
    derive_drift(errors);
}

// No file checks: the input_contents defaults stand (velocity, attitude and all three position
// standard deviations present), and no warning is issued.
run_plan::run_plan(const pathscore_options& options) : options_(options), names_(options) {
    derive();
    derive_drift(nullptr);
}

void run_plan::derive_drift(err_report* errors) {
    const pathscore_options& o = options_;
    const bool asked = o.relative_error_.any() || !o.segments_file_.empty();
    // Nothing is planned unless the run is comparing and relative errors or a segments file are
    // asked for; drift_ then stays all false.
    if (!o.external_assessment_ON_ || !asked) return;
    const frame_code frame = o.get_output_frame();
    const bool local = frame == frame_code::NED_NED_HPR || frame == frame_code::LPH_ENU_HPR;
    // Both drift outputs need compared positions in a local-frame output; otherwise the whole rule
    // stays off with one warning.
    if (!o.ext_position_stat_ON_ || !local) {
        if (errors != nullptr)
            errors->warn("run_plan.derive_drift",
                         "relative_error and segments_file are left out: they need the position comparison "
                         "(tPVA_external-assessment/position/stat_ON) in a NED_NED_HPR or LPH_ENU_HPR output",
                         err_item::failure_code);
        return;
    }
    drift_.relative = o.relative_error_.any();
    // ext_attitude_stat_ON_ may already have been cleared by a follow step when a file lacks
    // attitude, which leaves pose off.
    drift_.pose = drift_.relative && o.ext_attitude_stat_ON_;
    if (drift_.relative && !drift_.pose && errors != nullptr)
        errors->warn("run_plan.derive_drift",
                     "relative_pose_error is left out: it needs the attitudes of the input and of the reference, "
                     "compared (tPVA_external-assessment/attitude/stat_ON); the relative position error is computed",
                     err_item::failure_code);
    drift_.segments = !o.segments_file_.empty();
    drift_.geodetic = frame == frame_code::LPH_ENU_HPR;
    drift_.stride_s = o.relative_error_stride_;
    // The kitti preset starts at every 10th epoch, ends pairs strictly beyond L and pairs across
    // gaps; stride_s is still copied, but a nonzero start_every_epochs selects starts by count.
    if (o.relative_error_.preset == relative_error_preset::kitti) {
        drift_.start_every_epochs = 10;
        drift_.end_beyond_length = true;
        drift_.pairs_across_gaps = true;
    }
}

void run_plan::check_lever_arms(const input_contents* reference) const {
    const auto check = [](const double (&lever_arm)[3], const input_contents& file, const char* element,
                          const std::string& data_file) {
        // A zero arm needs no attitude. For example, an arm of (0 0 0.5) on a file without
        // attitude columns throws, with that file's reader as origin.
        if (lever_arm[0] == 0.0 && lever_arm[1] == 0.0 && lever_arm[2] == 0.0) return;
        if (file.attitude) return;
        throw e_any(fmt::format("A lever arm needs the attitude: {}/lever_arm is given ({} {} {} m), but {} carries "
                                "no attitude (layout told by {}) to turn it into the local axes",
                                element, lever_arm[0], lever_arm[1], lever_arm[2], data_file, file.layout_file),
                    file.reader, check_method);
    };
    check(options_.trajectory_lever_arm_, trajectory_, "pathscore_IO/input/trajectory",
          options_.get_trajectory_input_file());
    if (reference != nullptr)
        check(options_.ref_sol_lever_arm_, *reference, "tPVA_external-assessment/reference_solution",
              options_.get_ref_sol_file());
}

void run_plan::follow_trajectory(err_report* errors) {
    pathscore_options& o = options_;
    const input_contents& file = trajectory_;
    // Zeroing the boresight as well keeps derive from copying angles into a conversion whose
    // attitude is not read.
    if ((o.attitude_stat_ON_ || o.attitude_plotting_ON_) && !file.attitude) {
        warn(errors, file,
             "Attitude analysis set ON, but there is a missing or incorrect attitude value in the metadata file.");
        o.attitude_stat_ON_ = false;
        o.attitude_plotting_ON_ = false;
        for (double& angle : o.trajectory_boresight_) angle = 0.0;
    }
    if ((o.velocity_stat_ON_ || o.velocity_plotting_ON_) && !file.velocity) {
        warn(errors, file,
             "Velocity analysis set ON, but there is a missing or incorrect velocity value in the metadata file.");
        o.velocity_stat_ON_ = false;
        o.velocity_plotting_ON_ = false;
    }
    // A comparison of a quantity the input does not carry would compare zeros and print 0.000 differences.
    if (o.ext_attitude_stat_ON_ && !file.attitude) {
        warn(errors, file,
             "Comparison with the reference attitude set ON, but the input trajectory has no attitude columns in "
             "its metadata file (" +
                 file.layout_file + "): the attitude is not compared.");
        o.ext_attitude_stat_ON_ = false;
    }
    if (o.ext_velocity_stat_ON_ && !file.velocity) {
        warn(errors, file,
             "Comparison with the reference velocity set ON, but the input trajectory has no velocity columns in "
             "its metadata file (" +
                 file.layout_file + "): the velocity is not compared.");
        o.ext_velocity_stat_ON_ = false;
    }

    // Protection levels cannot be switched off quietly: this throws. The message lists each
    // missing column, e.g. columns {4, 0, 6} give "2 (given as 0)".
    if (o.external_assessment_ON_ && !file.std_position() &&
        (o.availability_test_ON_ || o.normalized_differences_G_ON_)) {
        std::string missing;
        for (int i = 0; i < 3; ++i)
            if (file.std_position_columns[i] < 1)
                missing += fmt::format("{}{} (given as {})", missing.empty() ? "" : ", ", i + 1,
                                       file.std_position_columns[i]);
        throw e_any(fmt::format("No protection level can be formed: the {} requested, but the metadata file {} "
                                "gives no complete position standard-deviation columns (COLS_STD_POS, missing "
                                "column {})",
                                o.availability_test_ON_ ? "availability test is" : "G-normalized differences are",
                                file.layout_file, missing),
                    file.reader, check_method);
    }

    // Switched off only when no standard deviation at all is present; velocity deviations alone
    // keep it on.
    if (o.Cxx_analysis_ON_ && !file.std_position() && !file.std_velocity && !file.std_attitude) {
        warn(errors, file,
             "Standard deviations analysis requested, but no standard deviation metadata values were provided.");
        o.Cxx_analysis_ON_ = false;
    }
}

// The same rule as for the input, applied to the comparison switches and the reference's
// boresight.
void run_plan::follow_reference(const input_contents& file, err_report* errors) {
    pathscore_options& o = options_;
    if ((o.ext_attitude_stat_ON_ || o.ext_attitude_plotting_ON_) && !file.attitude) {
        warn(errors, file,
             "Comparision with reference attitude set ON, but there is a missing or incorrect attitude value in the "
             "metadata file.");
        o.ext_attitude_stat_ON_ = false;
        o.ext_attitude_plotting_ON_ = false;
        for (double& angle : o.ref_sol_boresight_) angle = 0.0;
    }
    if ((o.ext_velocity_stat_ON_ || o.ext_velocity_plotting_ON_) && !file.velocity) {
        warn(errors, file,
             "Comparision with reference velocity set ON, but there is a missing or incorrect velocity value in the "
             "metadata file.");
        o.ext_velocity_stat_ON_ = false;
        o.ext_velocity_plotting_ON_ = false;
    }
}

void run_plan::take_local_origin(const input_contents* reference, err_report* errors) {
    if (options_.get_output_frame() != frame_code::NED_NED_HPR || options_.is_local_xyz_origin_given()) return;
    if (options_.on_local_axes()) return;  // no place on the Earth is needed, and none is invented
    // A compared reference always supplies the origin. If its first epoch was not read, no origin
    // is taken and the input's first epoch is not tried.
    const bool from_reference = reference != nullptr;
    const input_contents& file = from_reference ? *reference : trajectory_;
    if (!file.first_epoch) return;  // nothing read: the positions stay on their own local axes
    const input_contents::first_position& first = *file.first_epoch;
    const frame_code frame = from_reference ? options_.get_reference_frame() : options_.get_trajectory_frame();
    // The reader gives latitude and longitude in degrees, or ECEF metres.
    const geodesy conversions;
    vector_d xyz(1, 3);
    vector_d lph(1, 3);
    matrix_ge jacobian(1, 3, 1, 3);
    // ECEF metres go to geodetic coordinates on WGS84. Any other frame is read as pos[0] latitude
    // and pos[1] longitude in degrees, plus height.
    if (frame == frame_code::ECEF_ECEF_EXP) {
        for (int i = 0; i < 3; ++i) xyz(i + 1) = first.pos[i];
        conversions.xyz_to_lph(wgs84::a, wgs84::e2, xyz, lph, jacobian);
    } else {
        // lph(1) holds the longitude and lph(2) the latitude, so pos {45, 7, 300} gives lph (7°,
        // 45° in radians, 300).
        lph(1) = angles::to_radians(first.pos[1]);
        lph(2) = angles::to_radians(first.pos[0]);
        lph(3) = first.pos[2];
        conversions.lph_to_xyz(wgs84::a, wgs84::b, wgs84::e2, lph, xyz, jacobian);
    }
    // Set in ECEF metres on the plan's own copy of the options, which options() returns.
    options_.set_local_xyz_origin(xyz);
    taken_origin taken;
    taken.source = from_reference ? "first reference epoch" : "first input epoch";
    // Back to degrees in latitude, longitude, height order, reading lph(2) before lph(1).
    taken.llh[0] = lph(2) / angles::degree;
    taken.llh[1] = lph(1) / angles::degree;
    taken.llh[2] = lph(3);
    if (errors != nullptr)
        errors->warn("run_plan.take_local_origin",
                     fmt::format("No local origin given for the NED_NED_HPR output: the origin is the {} (time {} s "
                                 "of {}): latitude {:.9f} deg, longitude {:.9f} deg, height {:.3f} m",
                                 taken.source, first.time,
                                 from_reference ? options_.get_ref_sol_file() : options_.get_trajectory_input_file(),
                                 taken.llh[0], taken.llh[1], taken.llh[2]));
    // Every early return leaves taken_local_origin() empty.
    taken_local_origin_ = taken;
}

void run_plan::derive() {
    const pathscore_options& o = options_;
    protection_levels_.availability_test = o.availability_test_ON_;
    protection_levels_.normalized_G = o.normalized_differences_G_ON_;
    protection_levels_.integrity_risk = o.integrity_risk_;

    conversion& t = trajectory_conversion_;
    t.is_reference = false;
    t.input = o.get_trajectory_frame();
    t.axes = o.trajectory_axes_;
    t.velocity = o.velocity_stat_ON_ || o.velocity_plotting_ON_ || o.ext_velocity_stat_ON_ || o.ext_velocity_plotting_ON_;
    t.attitude = o.attitude_stat_ON_ || o.attitude_plotting_ON_ || o.ext_attitude_stat_ON_ || o.ext_attitude_plotting_ON_;
    t.covariance = o.Cxx_analysis_ON_;
    for (int i = 0; i < 3; ++i) t.boresight[i] = o.trajectory_boresight_[i];
    t.time_offset = o.trajectory_time_offset_;
    for (int i = 0; i < 3; ++i) t.lever_arm[i] = o.trajectory_lever_arm_[i];
    // A lever arm forces attitude conversion. An arm of (0.2, 0, 0) with every attitude switch off
    // still sets attitude.
    t.attitude = t.attitude || t.has_lever_arm();

    conversion& r = reference_conversion_;
    r.is_reference = true;
    r.input = o.get_reference_frame();
    r.axes = o.ref_sol_axes_;
    // The reference follows only the comparison switches, and its covariance is never converted.
    r.velocity = o.ext_velocity_stat_ON_ || o.ext_velocity_plotting_ON_;
    r.attitude = o.ext_attitude_stat_ON_ || o.ext_attitude_plotting_ON_;
    r.covariance = false;
    for (int i = 0; i < 3; ++i) r.boresight[i] = o.ref_sol_boresight_[i];
    r.time_offset = o.ref_sol_time_offset_;
    for (int i = 0; i < 3; ++i) r.lever_arm[i] = o.ref_sol_lever_arm_[i];
    r.attitude = r.attitude || r.has_lever_arm();

    // The fit of the systematic errors takes every attitude there is: the reference's, else the input's, else
    // the course over ground of the reference.
    systematic_rule& fit = systematic_;
    fit.robust = o.systematic_robust_;
    // When not comparing, reference_attitude_ stays true, so the axes are reference_attitude even
    // with no reference file.
    if (reference_attitude_)
        fit.axes = lever_arm_axes::reference_attitude;
    else if (trajectory_.attitude)
        fit.axes = lever_arm_axes::input_attitude;
    else
        fit.axes = lever_arm_axes::course_over_ground;
    // When positions are compared, the chosen file's attitude is converted even if no analysis
    // asks for it; course over ground needs none.
    if (o.external_assessment_ON_ && o.ext_position_stat_ON_) {
        if (fit.axes == lever_arm_axes::reference_attitude) r.attitude = true;
        if (fit.axes == lever_arm_axes::input_attitude) t.attitude = true;
    }

    // For example, an ECEF input to an LPH_ENU_HPR output without Cxx analysis gives false, even
    // with all three standard deviations.
    position_covariance_in_output_ =
        trajectory_.std_position() &&
        (o.Cxx_analysis_ON_ ||
         (o.get_output_frame() == frame_code::LPH_ENU_HPR && o.get_trajectory_frame() == frame_code::LPH_ENU_HPR));
}
