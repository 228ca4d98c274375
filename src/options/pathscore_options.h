#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "matrix.h"
#include "options/option_codes.h"

/// A 1-based list of optional texts (authors of the options file).
class author_list {
public:
    author_list() = default;
    author_list(const author_list& other) = default;
    author_list& operator=(const author_list& other) = default;
    virtual ~author_list() = default;

    /// Drops every item and makes room for n empty entries (a negative n counts as 0).
    void set_number_of_items(int n);
    /// Stores a copy of text at 1-based index i; false (nothing changed) outside 1..count.
    bool set_item(int i, const std::string& text);
    /// A copy of item i; none outside 1..count or for an empty entry.
    std::optional<std::string> get_item(int i) const;
    int get_number_of_items() const { return static_cast<int>(items_.size()); }

private:
    std::vector<std::optional<std::string>> items_;
};

/// A 1-based list of optional texts (reference documents of the options file).
class document_list : public author_list {
public:
    using author_list::author_list;
};

/// Who made the options file and for which project. Every field is optional.
class lineage {
public:
    void set_author_list(const author_list* list);
    void set_date_time(const std::optional<std::string>& text) { date_time_ = text; }
    void set_department(const std::optional<std::string>& text) { department_ = text; }
    void set_id(const std::optional<std::string>& text) { id_ = text; }
    void set_name(const std::optional<std::string>& text) { name_ = text; }
    void set_organization(const std::optional<std::string>& text) { organization_ = text; }
    void set_project(const std::optional<std::string>& text) { project_ = text; }
    void set_document_list(const document_list* list);
    void set_remarks(const std::optional<std::string>& text) { remarks_ = text; }
    void set_task(const std::optional<std::string>& text) { task_ = text; }

    /// A copy of the author list, or null when unset.
    std::unique_ptr<author_list> get_author_list() const;
    std::optional<std::string> get_date_time() const { return date_time_; }
    std::optional<std::string> get_department() const { return department_; }
    std::optional<std::string> get_id() const { return id_; }
    std::optional<std::string> get_name() const { return name_; }
    std::optional<std::string> get_organization() const { return organization_; }
    std::optional<std::string> get_project() const { return project_; }
    /// A copy of the document list, or null when unset.
    std::unique_ptr<document_list> get_document_list() const;
    std::optional<std::string> get_remarks() const { return remarks_; }
    std::optional<std::string> get_task() const { return task_; }

private:
    std::optional<author_list> author_list_;
    std::optional<std::string> date_time_;
    std::optional<std::string> department_;
    std::optional<std::string> id_;
    std::optional<std::string> name_;
    std::optional<std::string> organization_;
    std::optional<std::string> project_;
    std::optional<document_list> document_list_;
    std::optional<std::string> remarks_;
    std::optional<std::string> task_;
};

/// Where a monitor (log or error report) writes. Several kinds may be set at once.
class monitor_device {
public:
    void set_console() { console = true; }
    /// A file of type "text_file" or "binary_file" at path.
    void set_file(const std::string& type, const std::string& path);
    /// A server; no host means the local host.
    void set_server(const std::optional<std::string>& host, int port);
    /// Clears every kind.
    void reset();

    bool is_file() const { return file_; }
    bool is_server() const { return server_; }
    /// The file type, or none when no file is set.
    std::optional<std::string> get_file_type() const;
    /// The file path, or none when no file is set.
    std::optional<std::string> get_file_path() const;
    /// The server host, or none when no server is set or it is the local host.
    std::optional<std::string> get_host() const;
    int get_port() const { return port_; }

    bool console = false;

private:
    std::string file_type_;
    std::string file_path_;
    bool file_ = false;
    bool server_ = false;
    std::optional<std::string> host_;
    int port_ = 0;
};

/// Accuracy a run must reach, checked when it has finished; a requirement left unset is not checked.
struct accuracy_requirements {
    std::optional<double> horizontal_95;          ///< largest horizontal 95 % error (m)
    std::optional<double> vertical_95;            ///< largest vertical 95 % error (m)
    std::optional<double> horizontal_max;         ///< largest horizontal error (m)
    std::optional<double> vertical_max;           ///< largest vertical error (m)
    std::optional<double> min_compared_fraction;  ///< smallest share of the analysed epochs compared (0..1)
    std::optional<double> nees_within_95_min;     ///< smallest share of epochs with NEES ≤ χ²₃(0.95) (0..1)

    /// True when at least one requirement is set.
    bool any() const {
        return horizontal_95 || vertical_95 || horizontal_max || vertical_max || min_compared_fraction ||
               nees_within_95_min;
    }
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
    std::string general_repository_folder_;
    bool err_device_recorded_ = false;

    double epoch_first_ = -1.0;
    double epoch_last_ = std::numeric_limits<double>::max();

    bool time_stat_ON_ = false;
    double nominal_freq_ = 0.0;
    double data_gap_threshold_ = 0.0;

    std::string position_CRF_output_;
    bool position_stat_ON_ = false;
    bool position_plotting_ON_ = false;
    bool position_length_ON_ = false;
    std::string velocity_CRF_output_;
    bool velocity_stat_ON_ = false;
    bool velocity_plotting_ON_ = false;
    bool velocity_speed_ON_ = false;
    std::string attitude_CRF_output_;
    bool attitude_stat_ON_ = false;
    bool attitude_plotting_ON_ = false;
    bool extended_stat_ON_ = false;
    bool extended_plotting_ON_ = false;
    bool Cxx_analysis_ON_ = false;

    bool external_assessment_ON_ = false;
    std::string ext_position_CRF_output_;
    std::string ext_velocity_CRF_output_;
    std::string ext_attitude_CRF_output_;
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

    bool residuals_stat_ON_ = false;
    bool residuals_plotting_ON_ = false;
    bool redundancies_stat_ON_ = false;
    bool redundancies_plotting_ON_ = false;

    double trajectory_boresight_[3] = {0.0, 0.0, 0.0};
    double ref_sol_boresight_[3] = {0.0, 0.0, 0.0};

    /// Quality flags Q of an RTKLIB solution file whose epochs are read (bit q set for Q = q); the others
    /// are left out. All by default; the text of `rtklib_accept_quality` ("1 2") for messages.
    std::uint32_t trajectory_rtklib_accept_quality_ = ~std::uint32_t(0);
    std::uint32_t ref_sol_rtklib_accept_quality_ = ~std::uint32_t(0);
    std::string trajectory_rtklib_accept_quality_text_;
    std::string ref_sol_rtklib_accept_quality_text_;

    bool position_available_ = true;
    bool velocity_available_ = true;
    bool attitude_available_ = true;

    double type_I_error_probability_ = 0.01;
    double type_II_error_probability_ = 0.1;
    double integrity_risk_ = 1e-6;
    double fourth_integrity_value_ = -99.0;
    bool alarm_limit_provided_ = false;
    bool normalized_differences_H_ON_ = false;
    bool normalized_differences_G_ON_ = false;
    bool availability_test_ON_ = false;
    bool stanford_plotting_ON_ = false;

    accuracy_requirements requirements_;
    /// pathscore_IO/output/html_report_ON: draw the figures and write "<output prefix>_REPORT.html".
    bool html_report_ON_ = false;

    /// Where the local origin came from when the options file gave none ("first reference epoch" or
    /// "first input epoch"; set by the input manager), and that origin's latitude, longitude (degrees) and
    /// height (m). Empty when the options gave the origin or none was needed.
    std::string local_origin_source_;
    double local_origin_llh_[3] = {0.0, 0.0, 0.0};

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
