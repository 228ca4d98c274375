#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "local_axes.h"
#include "matrix.h"
#include "trajectory_alignment.h"
#include "monitoring/lineage.h"
#include "monitoring/monitor_device.h"
#include "options/option_codes.h"

/// Accuracy a run must reach, checked when it has finished; a requirement left unset is not checked.
struct accuracy_requirements {
    std::optional<double> horizontal_95;          ///< largest horizontal 95 % error (m)
    std::optional<double> vertical_95;            ///< largest vertical 95 % error (m)
    std::optional<double> horizontal_max;         ///< largest horizontal error (m)
    std::optional<double> vertical_max;           ///< largest vertical error (m)
    std::optional<double> min_compared_fraction;  ///< smallest share of the analysed epochs compared (0..1)
    std::optional<double> nees_within_95_min;     ///< smallest share of epochs with NEES ≤ χ²₃(0.95) (0..1)
    /// Largest estimated time offset of the input against the reference, |τ̂| (s); also the limit of the
    /// time-offset warning (default_max_time_offset when not given).
    std::optional<double> max_time_offset;
    std::optional<double> max_lever_arm;  ///< largest length of the estimated lever-arm mismatch |Δl̂| (m)

    /// The limit of the time-offset warning when max_time_offset is not given (s).
    static constexpr double default_max_time_offset = 0.005;

    /// True when at least one requirement is set.
    bool any() const {
        return horizontal_95 || vertical_95 || horizontal_max || vertical_max || min_compared_fraction ||
               nees_within_95_min || max_time_offset || max_lever_arm;
    }
};

/// A list of positive lengths (metres) or durations (seconds) as the options file writes them.
struct length_list {
    std::vector<double> values;      ///< in the order written
    std::vector<std::string> texts;  ///< each value's word as written ("100"), its key in the summary
    bool empty() const { return values.empty(); }
};

/// `relative_error/preset`: a set of lengths and a pairing rule named after the evaluation it reproduces.
enum class relative_error_preset {
    none,
    /// The odometry benchmark's: lengths 100, 200, …, 800 m, a start every 10th pose, the end the first pose
    /// whose reference path from the start is strictly greater than the length.
    kitti,
};

/// `relative_error` under the external assessment: the path lengths and durations of the relative errors.
struct relative_error_options {
    length_list distances;  ///< metres of reference path
    length_list durations;  ///< seconds
    relative_error_preset preset = relative_error_preset::none;
    bool any() const { return !distances.empty() || !durations.empty(); }
};

/// Every setting of one run, with its default. Filled by the options reader, corrected by its checks,
/// then read by every other component.
class pathscore_options {
public:
    pathscore_options();

    // Guarded setters: the new value must not be empty.
    void set_log_level(const std::string& text);
    void set_output_CRF(const std::string& text);
    void set_output_file(const std::string& text);
    void set_output_type(const std::string& text);
    void set_ref_sol_file(const std::string& text);
    void set_trajectory_input_CRF(const std::string& text);
    void set_trajectory_input_file(const std::string& text);
    void set_trajectory_input_type(const std::string& text);

    // Plain setters of the remaining owned values.
    void set_id(const std::string& text) { id_ = text; }
    void set_trajectory_metadata_file(const std::string& text) { trajectory_metadata_file_ = text; }
    void set_ref_sol_type(const std::string& text);
    void set_ref_sol_CRF(const std::string& text);
    void set_ref_sol_metadata_file(const std::string& text) { ref_sol_metadata_file_ = text; }
    void add_residuals_file(const std::string& path, int dim);
    void add_redundancies_file(const std::string& path, int dim);
    /// Sets the local origin (ECEF, m) and notes that the options gave one.
    void set_local_xyz_origin(const vector_d& xyz) {
        local_xyz_origin_ = xyz;
        local_xyz_origin_given_ = true;
    }
    /// Whether the options gave a local origin.
    bool is_local_xyz_origin_given() const { return local_xyz_origin_given_; }
    /// The run works on the trajectories' own local axes, placed nowhere on the Earth: no local origin is
    /// given, and the input trajectory and (when it is compared) the reference are both on local axes
    /// (NED_NED_HPR, ENU_ENU_HPR).
    bool on_local_axes() const;
    void set_alarm_limit_matrix(const matrix_ge& H) { alarm_limit_matrix_ = H; }

    std::string get_id() const { return id_; }
    vector_d get_local_xyz_origin() const { return local_xyz_origin_; }
    std::string get_log_level() const { return log_level_; }
    std::string get_output_CRF() const { return output_CRF_; }
    std::string get_output_file() const { return output_file_; }
    std::string get_output_type() const { return output_type_; }
    std::vector<std::string> get_redundancies_files() const { return redundancies_files_; }
    std::vector<int> get_redundancies_dims() const { return redundancies_dims_; }
    std::string get_ref_sol_file() const { return ref_sol_file_; }
    std::string get_ref_sol_CRF() const { return ref_sol_CRF_; }
    std::string get_ref_sol_metadata_file() const { return ref_sol_metadata_file_; }
    std::string get_ref_sol_type() const { return ref_sol_type_; }
    std::vector<std::string> get_residuals_files() const { return residuals_files_; }
    std::vector<int> get_residuals_dims() const { return residuals_dims_; }
    std::string get_trajectory_input_CRF() const { return trajectory_input_CRF_; }
    std::string get_trajectory_input_file() const { return trajectory_input_file_; }
    std::string get_trajectory_input_type() const { return trajectory_input_type_; }
    std::string get_trajectory_metadata_file() const { return trajectory_metadata_file_; }
    matrix_ge get_alarm_limit_matrix() const { return alarm_limit_matrix_; }

    // The codes above as enums, resolved when they were set.
    frame_code get_output_frame() const { return output_frame_; }
    frame_code get_trajectory_frame() const { return trajectory_frame_; }
    frame_code get_reference_frame() const { return reference_frame_; }
    output_format get_output_format() const { return output_format_; }
    input_device get_trajectory_device() const { return trajectory_device_; }
    input_device get_reference_device() const { return reference_device_; }

    /// Parses a socket device text "host:port", ":port" or "port" (base-10, leading blanks and a sign
    /// accepted, trailing text ignored). Throws e_any "The port is not an integer." when no digit is read.
    static void split_host_port(const std::string& text, std::optional<std::string>& host, int& port);

    // Read directly by the other components.
    lineage lineage_;
    monitor_device log_device_;
    monitor_device err_device_;
    std::string err_level_ = "WARN";
    bool err_device_recorded_ = false;

    double epoch_first_ = -1.0;
    double epoch_last_ = std::numeric_limits<double>::max();

    double nominal_freq_ = 0.0;
    double data_gap_threshold_ = 0.0;

    bool position_stat_ON_ = false;
    bool position_plotting_ON_ = false;
    bool position_length_ON_ = false;
    bool velocity_stat_ON_ = false;
    bool velocity_plotting_ON_ = false;
    bool velocity_speed_ON_ = false;
    bool attitude_stat_ON_ = false;
    bool attitude_plotting_ON_ = false;
    bool extended_plotting_ON_ = false;
    bool Cxx_analysis_ON_ = false;

    bool external_assessment_ON_ = false;
    bool ext_position_stat_ON_ = false;
    bool ext_position_plotting_ON_ = false;
    bool ext_velocity_stat_ON_ = false;
    bool ext_velocity_plotting_ON_ = false;
    bool ext_attitude_stat_ON_ = false;
    bool ext_attitude_plotting_ON_ = false;
    /// Longest span (s) between the two reference epochs that bracket a compared input epoch; 0 or less:
    /// no limit. Input epochs inside a longer hole of the reference are not compared. None (not given):
    /// the reference's own rate decides (reference_hole_rule).
    std::optional<double> max_reference_gap_;
    /// `interpolation_tolerance` (m): without max_reference_gap, an interval of the reference longer than the
    /// rate's limit is still interpolated across when its motion cannot make the interpolation wrong by more
    /// than this (reference_hole_rule).
    double interpolation_tolerance_ = 0.001;
    /// `pairing/method`: the reference at an input epoch's time, interpolated or the nearest reference epoch.
    pairing_method pairing_method_ = pairing_method::interpolate;
    /// `pairing/max_time_difference` (s): the farthest a nearest reference epoch may be from the input epoch.
    double pairing_max_time_difference_ = 0.01;
    /// `relative_error`: relative errors over path lengths and durations.
    relative_error_options relative_error_;
    /// `relative_error/stride`: seconds between two start epochs of the relative errors; 0: every compared epoch.
    double relative_error_stride_ = 0.0;
    /// `segments_file`: a CSV of labelled time windows (start, end, label) assessed on their own; empty: none.
    std::string segments_file_;
    /// `alignment/method`: how the input is put onto the reference before it is assessed.
    alignment_method alignment_method_ = alignment_method::none;
    /// `alignment/epochs`: the transform is estimated from the first n compared epochs; none: from all.
    std::optional<std::uint64_t> alignment_epochs_;
    /// `systematic_errors/method`: robust (true, the default: Huber weights) or least_squares.
    bool systematic_robust_ = true;

    bool residuals_stat_ON_ = false;
    bool residuals_plotting_ON_ = false;
    bool redundancies_stat_ON_ = false;
    bool redundancies_plotting_ON_ = false;

    /// `axes` of a trajectory's device in a local frame: the axes its file is written on (enu, ned, camera);
    /// when not given, camera for kitti_poses, else the axes of its CS.
    local_axes trajectory_axes_ = local_axes::enu;
    local_axes ref_sol_axes_ = local_axes::enu;

    double trajectory_boresight_[3] = {0.0, 0.0, 0.0};
    /// `times_file` of a kitti_poses trajectory (reference): one time a line for its poses; empty: none.
    std::string trajectory_times_file_;
    std::string ref_sol_times_file_;
    double ref_sol_boresight_[3] = {0.0, 0.0, 0.0};

    /// Known corrections of each trajectory, applied as its epochs are read: seconds added to every time
    /// stamp (`time_offset`), and the point its positions are moved to, in its body axes forward, right,
    /// down (m, `lever_arm`), with the epoch's attitude after the boresight.
    double trajectory_time_offset_ = 0.0;
    double trajectory_lever_arm_[3] = {0.0, 0.0, 0.0};
    double ref_sol_time_offset_ = 0.0;
    double ref_sol_lever_arm_[3] = {0.0, 0.0, 0.0};

    /// Quality flags Q of an RTKLIB solution file whose epochs are read (bit q set for Q = q); the others
    /// are left out. All by default; the text of `rtklib_accept_quality` ("1 2") for messages.
    std::uint32_t trajectory_rtklib_accept_quality_ = ~std::uint32_t(0);
    std::uint32_t ref_sol_rtklib_accept_quality_ = ~std::uint32_t(0);
    std::string trajectory_rtklib_accept_quality_text_;
    std::string ref_sol_rtklib_accept_quality_text_;

    double type_I_error_probability_ = 0.01;
    double type_II_error_probability_ = 0.1;
    double integrity_risk_ = 1e-6;
    bool alarm_limit_provided_ = false;
    bool normalized_differences_H_ON_ = false;
    bool normalized_differences_G_ON_ = false;
    bool availability_test_ON_ = false;
    bool stanford_plotting_ON_ = false;

    accuracy_requirements requirements_;
    /// pathscore_IO/output/html_report_ON: draw the figures and write "<output prefix>_REPORT.html".
    bool html_report_ON_ = false;
    /// Every input file the options name, whether the run reads it or not (a reference ignored because every
    /// switch of its assessment is off, the files of an analysis that is off), each with what it is: no
    /// output may be one of them.
    std::vector<std::pair<std::string, std::string>> named_files_;


private:
    std::string log_level_ = "DEBUG";
    std::string id_;
    std::string trajectory_input_file_;
    std::vector<std::string> residuals_files_;
    std::vector<int> residuals_dims_;
    std::vector<std::string> redundancies_files_;
    std::vector<int> redundancies_dims_;
    std::string output_file_;
    std::string trajectory_input_type_;
    std::string trajectory_input_CRF_;
    std::string trajectory_metadata_file_;
    std::string output_type_;
    std::string output_CRF_ = "LPH_ENU_HPR";
    std::string ref_sol_file_;
    std::string ref_sol_type_;
    std::string ref_sol_CRF_;
    std::string ref_sol_metadata_file_;
    vector_d local_xyz_origin_{1, 3};
    bool local_xyz_origin_given_ = false;
    matrix_ge alarm_limit_matrix_{1, 3, 1, 3};
    frame_code output_frame_ = frame_code::LPH_ENU_HPR;
    frame_code trajectory_frame_ = frame_code::unknown;
    frame_code reference_frame_ = frame_code::unknown;
    output_format output_format_ = output_format::unknown;
    input_device trajectory_device_ = input_device::unknown;
    input_device reference_device_ = input_device::unknown;
};
