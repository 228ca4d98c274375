#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "options/option_codes.h"
#include "options/pathscore_options.h"
#include "plan/input_contents.h"
#include "plan/output_names.h"

class err_report;

/// Every decision of a run that follows from its options and from what its input files carry, made once,
/// when the options have been read and checked and the input files' layouts are known, and then only read
/// (through const references) by the input's conversions, the analyses and the writers.
///
/// Where the input files cannot feed an analysis that the options ask for, the plan switches it off, with
/// a "WARN" item; the options themselves are left as they were read.
class run_plan {
public:
    /// How protection levels are defined: from the position covariance of each epoch, scaled by the χ²
    /// quantiles of 1 − integrity_risk; formed for the availability test and for the G-normalized differences.
    struct protection_level_rule {
        bool availability_test = false;  ///< `availability_test_ON`
        bool normalized_G = false;       ///< `normalized_differences_G_ON`
        double integrity_risk = 1e-6;    ///< `integrity_risk`
        /// Whether the run forms protection levels at all.
        bool formed() const { return availability_test || normalized_G; }
    };

    /// The relative errors over path lengths and durations, and the labelled segments, of a comparison.
    struct drift_rule {
        /// Relative errors are computed: lengths or durations are given, and positions are compared in a
        /// NED_NED_HPR or LPH_ENU_HPR output.
        bool relative = false;
        /// Relative pose errors too: attitudes are compared as well.
        bool pose = false;
        /// The segments of `segments_file` are assessed: it is given, and positions are compared as above.
        bool segments = false;
        /// Positions come as latitude, longitude (deg) and height (LPH_ENU_HPR output); else as North, East,
        /// Down metres on the local frame's axes.
        bool geodetic = false;
        double stride_s = 0.0;  ///< seconds between two start epochs; 0: every compared epoch starts
        /// Starts by count instead of stride: the epochs whose place among the analysed input epochs (from
        /// 0) is a multiple of it; 0: by stride_s (the kitti preset: 10, the benchmark's every 10th pose).
        std::uint64_t start_every_epochs = 0;
        /// A pair over a length L ends at the first epoch whose reference path from the start is strictly
        /// greater than L (the kitti preset); else at least L.
        bool end_beyond_length = false;
        /// Pairs are formed across data gaps (the kitti preset: poses are paired by their index, whatever
        /// their time stamps); an epoch that was not compared still ends them.
        bool pairs_across_gaps = false;
        /// Whether anything here is computed.
        bool any() const { return relative || segments; }
    };

    /// Whose attitude turns the lever-arm mismatch Δl of the systematic-error fit into the output axes.
    enum class lever_arm_axes {
        reference_attitude,  ///< the reference's file carries attitude
        input_attitude,      ///< only the input's file does
        course_over_ground,  ///< neither: the heading of the reference's horizontal velocity, forward and right only
    };

    /// The systematic-error fit of the compared positions (run when positions are compared).
    struct systematic_rule {
        lever_arm_axes axes = lever_arm_axes::reference_attitude;
        bool robust = true;  ///< `systematic_errors/method` robust (Huber weights); else least squares
    };

    /// The local origin taken from the first epoch of a file, for a NED_NED_HPR output whose options give none.
    struct taken_origin {
        std::string source;                ///< "first reference epoch" or "first input epoch"
        double llh[3] = {0.0, 0.0, 0.0};   ///< latitude, longitude (deg), height (m)
    };

    /// How one trajectory is brought into the output frame.
    struct conversion {
        bool is_reference = false;
        frame_code input = frame_code::unknown;  ///< the frame of its file
        local_axes axes = local_axes::enu;        ///< the axes of its file, in a local frame
        bool velocity = false;                    ///< its velocity is analysed or compared
        /// Its attitude is analysed or compared, or turns the lever arm of the systematic-error fit (the
        /// reference's whenever its file carries attitude; else the input's whenever its file does).
        bool attitude = false;
        bool covariance = false;                  ///< its standard deviations are carried into the output frame
        double boresight[3] = {0.0, 0.0, 0.0};    ///< heading, pitch, roll of the boresight rotation (deg)
        double time_offset = 0.0;                 ///< added to every time stamp of its file (s)
        /// Where its positions are moved to, in its body axes forward, right, down (m); its attitude is then
        /// converted whatever the analyses use.
        double lever_arm[3] = {0.0, 0.0, 0.0};
        bool has_lever_arm() const { return lever_arm[0] != 0.0 || lever_arm[1] != 0.0 || lever_arm[2] != 0.0; }
    };

    /// The plan of a run whose trajectory carries `trajectory` and whose reference (when the options compare
    /// with one; null otherwise) carries `reference`. Analyses the files cannot feed are switched off with a
    /// "WARN" item in `errors` (may be null), whose origin is the reader that checked the file. A NED_NED_HPR
    /// output without a local origin in the options takes the first epoch of the reference (of the input
    /// without a reference) as its origin, with a "WARN" item naming it. Throws e_any "A lever arm needs
    /// the attitude ..." when a trajectory with a lever arm carries no attitude, and "No protection level
    /// can be formed: ..." when the availability test or the G-normalized differences are asked for and the
    /// trajectory has no complete position standard deviations.
    run_plan(const pathscore_options& options, const input_contents& trajectory, const input_contents* reference,
             err_report* errors);
    /// The plan of a run whose files carry every quantity: the options' analyses as they are.
    explicit run_plan(const pathscore_options& options);

    /// The options as the run follows them: as read and checked, with the analyses that the input files cannot
    /// feed switched off (their boresight rotations then zero), and the local origin taken when they gave none.
    const pathscore_options& options() const { return options_; }
    /// The name of every output file.
    const output_names& names() const { return names_; }
    /// The frame of every epoch after its conversion.
    frame_code output_frame() const { return options_.get_output_frame(); }
    /// What the input trajectory carries.
    const input_contents& trajectory() const { return trajectory_; }
    /// The local origin the plan took from a file's first epoch; none when the options gave one or none was
    /// needed.
    const std::optional<taken_origin>& taken_local_origin() const { return taken_local_origin_; }
    /// The run works on the trajectories' own local axes, placed nowhere on the Earth (no origin given, every
    /// trajectory read on local axes): the output is North, East, Down on those axes, with no geodesy.
    bool on_local_axes() const { return options_.on_local_axes(); }

    /// The input is compared with a reference (`external_assessment_ON`).
    bool comparing() const { return options_.external_assessment_ON_; }
    /// The input is put onto the reference before it is assessed (`alignment/method` other than none).
    bool aligning() const { return comparing() && options_.alignment_method_ != alignment_method::none; }
    /// The reference's attitude at an input epoch's time is used: the attitude is compared (statistics or
    /// plots) or the relative pose error is computed.
    bool reference_attitude_compared() const {
        return comparing() && (options_.ext_attitude_stat_ON_ || options_.ext_attitude_plotting_ON_ || drift_.pose);
    }
    /// Each input epoch is compared with the reference epoch nearest its time (`pairing/method` nearest),
    /// not with the reference interpolated at it.
    bool nearest_pairing() const { return comparing() && options_.pairing_method_ == pairing_method::nearest; }
    /// The residuals files are analysed (statistics or plots).
    bool residuals_analysed() const { return options_.residuals_stat_ON_ || options_.residuals_plotting_ON_; }
    /// The redundancies files are analysed (statistics or plots).
    bool redundancies_analysed() const {
        return options_.redundancies_stat_ON_ || options_.redundancies_plotting_ON_;
    }
    /// Every analysed input epoch goes to the trajectory's plot data: a statistics switch of the position,
    /// velocity or attitude is on.
    bool trajectory_plot_data() const {
        return options_.position_stat_ON_ || options_.velocity_stat_ON_ || options_.attitude_stat_ON_;
    }
    /// The reference epochs of the comparison go to the reference's plot data: a plotting switch of the
    /// comparison is on.
    bool reference_plot_data() const {
        return options_.ext_position_plotting_ON_ || options_.ext_velocity_plotting_ON_ ||
               options_.ext_attitude_plotting_ON_;
    }
    /// The position covariance of the input reaches the output frame: the trajectory carries it, and it is
    /// either propagated (`Cxx_analysis_ON`) or kept as it is (latitude, longitude, height in and out).
    bool position_covariance_in_output() const { return position_covariance_in_output_; }

    /// How the input trajectory (is_reference false) or the reference is converted.
    const conversion& conversion_of(bool is_reference) const {
        return is_reference ? reference_conversion_ : trajectory_conversion_;
    }
    const protection_level_rule& protection_levels() const { return protection_levels_; }
    /// The relative errors and segments of the comparison.
    const drift_rule& drift() const { return drift_; }
    /// The systematic-error fit: its lever-arm axes and its method.
    const systematic_rule& systematic() const { return systematic_; }

private:
    /// Switches off what the trajectory cannot feed, then what the reference cannot.
    void follow_trajectory(err_report* errors);
    void follow_reference(const input_contents& reference, err_report* errors);
    /// A NED_NED_HPR output without an origin in the options, of trajectories on the Earth: the first epoch
    /// of `reference` (of the input trajectory when null) becomes the origin.
    void take_local_origin(const input_contents* reference, err_report* errors);
    /// Throws when a lever arm is given for a trajectory whose file carries no attitude to turn it with.
    void check_lever_arms(const input_contents* reference) const;
    /// The decisions derived from the options as they now are.
    void derive();
    /// The relative errors and segments the options ask for, as far as the comparison can give them; a
    /// "WARN" item in errors (may be null) for those it cannot.
    void derive_drift(err_report* errors);

    pathscore_options options_;
    output_names names_;
    input_contents trajectory_;
    bool reference_attitude_ = true;  // the reference's file carries attitude
    std::optional<taken_origin> taken_local_origin_;
    protection_level_rule protection_levels_;
    conversion trajectory_conversion_;
    conversion reference_conversion_;
    bool position_covariance_in_output_ = false;
    drift_rule drift_;
    systematic_rule systematic_;
};
