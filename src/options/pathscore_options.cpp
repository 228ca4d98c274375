#include "options/pathscore_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "contract.h"
#include "e_any.h"

void author_list::set_number_of_items(int n) { items_.assign(static_cast<std::size_t>(n < 0 ? 0 : n), std::nullopt); }

bool author_list::set_item(int i, const std::string& text) {
    if (i < 1 || i > get_number_of_items()) return false;
    items_[static_cast<std::size_t>(i - 1)] = text;
    return true;
}

std::optional<std::string> author_list::get_item(int i) const {
    if (i < 1 || i > get_number_of_items()) return std::nullopt;
    return items_[static_cast<std::size_t>(i - 1)];
}

void lineage::set_author_list(const author_list* list) {
    if (list) author_list_ = *list;
    else author_list_.reset();
}

void lineage::set_document_list(const document_list* list) {
    if (list) document_list_ = *list;
    else document_list_.reset();
}

std::unique_ptr<author_list> lineage::get_author_list() const {
    return author_list_ ? std::make_unique<author_list>(*author_list_) : nullptr;
}

std::unique_ptr<document_list> lineage::get_document_list() const {
    return document_list_ ? std::make_unique<document_list>(*document_list_) : nullptr;
}

void monitor_device::set_file(const std::string& type, const std::string& path) {
    file_ = true;
    file_type_ = type;
    file_path_ = path;
}

void monitor_device::set_server(const std::optional<std::string>& host, int port) {
    server_ = true;
    host_ = host;
    port_ = port;
}

void monitor_device::reset() { *this = monitor_device(); }

std::optional<std::string> monitor_device::get_file_type() const {
    return file_ ? std::optional<std::string>(file_type_) : std::nullopt;
}

std::optional<std::string> monitor_device::get_file_path() const {
    return file_ ? std::optional<std::string>(file_path_) : std::nullopt;
}

std::optional<std::string> monitor_device::get_host() const { return server_ ? host_ : std::nullopt; }

pathscore_options::pathscore_options() = default;

void pathscore_options::set_log_level(const std::string& text) {
    log_level_ = text;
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
        if (value < 1000000000LL) value = value * 10 + (port_text[i] - '0');
        ++i;
    }
    if (i == digits_start) throw e_any("The port is not an integer.");
    if (value > 2147483647LL) value = 2147483647LL;
    port = static_cast<int>(negative ? -value : value);
}
