/*
 * Keeps the run's settings: each text setter stores the text as written and, for codes, also the
 * enum it resolves to, so the getters never parse again. split_host_port turns a socket device's
 * text into an optional host and a port.
 */
#include "options/pathscore_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "contract.h"
#include "e_any.h"

pathscore_options::pathscore_options() = default;

bool pathscore_options::on_local_axes() const {
    // True only with no origin given, the input on local axes, and the reference also local when
    // the external assessment is on; e.g. a NED_NED_HPR input with the assessment off gives true.
    return !local_xyz_origin_given_ && is_local(trajectory_frame_) && (!external_assessment_ON_ || is_local(reference_frame_));
}

void pathscore_options::set_log_level(const std::string& text) {
    log_level_ = text;
    // The check follows the assignment, so the field already holds the text when an empty one is
    // refused.
    PS_ENSURE(log_level_ != "");
}

void pathscore_options::set_output_CRF(const std::string& text) {
    output_CRF_ = text;
    output_frame_ = frame_code_of(text);
    PS_ENSURE(output_CRF_ != "");
}

void pathscore_options::set_output_file(const std::string& text) {
    output_file_ = text;
    PS_ENSURE(output_file_ != "");
}

void pathscore_options::set_output_type(const std::string& text) {
    output_type_ = text;
    output_format_ = output_format_of(text);
    PS_ENSURE(output_type_ != "");
}

void pathscore_options::set_ref_sol_file(const std::string& text) {
    ref_sol_file_ = text;
    PS_ENSURE(ref_sol_file_ != "");
}

void pathscore_options::set_trajectory_input_CRF(const std::string& text) {
    trajectory_input_CRF_ = text;
    trajectory_frame_ = frame_code_of(text);
    PS_ENSURE(trajectory_input_CRF_ != "");
}

void pathscore_options::set_trajectory_input_file(const std::string& text) {
    trajectory_input_file_ = text;
    PS_ENSURE(trajectory_input_file_ != "");
}

void pathscore_options::set_trajectory_input_type(const std::string& text) {
    trajectory_input_type_ = text;
    trajectory_device_ = input_device_of(text);
    PS_ENSURE(trajectory_input_type_ != "");
}

void pathscore_options::set_ref_sol_type(const std::string& text) {
    ref_sol_type_ = text;
    reference_device_ = input_device_of(text);
}

void pathscore_options::set_ref_sol_CRF(const std::string& text) {
    ref_sol_CRF_ = text;
    reference_frame_ = frame_code_of(text);
}

void pathscore_options::add_residuals_file(const std::string& path, int dim) {
    // Files and dims are parallel lists: entry i of one belongs to entry i of the other.
    residuals_files_.push_back(path);
    residuals_dims_.push_back(dim);
}

void pathscore_options::add_redundancies_file(const std::string& path, int dim) {
    redundancies_files_.push_back(path);
    redundancies_dims_.push_back(dim);
}

void pathscore_options::split_host_port(const std::string& text, std::optional<std::string>& host, int& port) {
    const std::size_t colon = text.find(':');
    std::string port_text;
    // Without a colon the host is cleared and the whole text is the port: "8080" gives no host,
    // ":8080" an empty host, "h:8080" host h.
    if (colon == std::string::npos) {
        host.reset();
        port_text = text;
    } else {
        host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
    }
    // Base-10 whole number: leading white space, an optional sign, the longest run of digits.
    std::size_t i = 0;
    while (i < port_text.size() && std::isspace(static_cast<unsigned char>(port_text[i]))) ++i;
    bool negative = false;
    if (i < port_text.size() && (port_text[i] == '+' || port_text[i] == '-')) negative = port_text[i++] == '-';
    const std::size_t digits_start = i;
    long long value = 0;
    while (i < port_text.size() && std::isdigit(static_cast<unsigned char>(port_text[i]))) {
        // Digits past the point where the value reaches 1e9 are still consumed but not added, so
        // the value stays below 1e10 and cannot overflow.
        if (value < 1000000000LL) value = value * 10 + (port_text[i] - '0');
        ++i;
    }
    if (i == digits_start) throw e_any("The port is not an integer.");
    // Clamped to the int range: "99999999999" gives 2147483647, "-99999999999" gives -2147483647,
    // and "80abc" gives 80.
    if (value > 2147483647LL) value = 2147483647LL;
    port = static_cast<int>(negative ? -value : value);
}
