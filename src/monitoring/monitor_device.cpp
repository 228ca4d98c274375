/*
 * Records where a monitor writes: each setter switches its kind on and keeps its parameters, and
 * each getter answers none while its kind is off.
 */
#include "monitoring/monitor_device.h"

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

// Assigning a freshly built device clears every flag and parameter at once, the console flag
// included.
void monitor_device::reset() { *this = monitor_device(); }

std::optional<std::string> monitor_device::get_file_type() const {
    return file_ ? std::optional<std::string>(file_type_) : std::nullopt;
}

std::optional<std::string> monitor_device::get_file_path() const {
    return file_ ? std::optional<std::string>(file_path_) : std::nullopt;
}

std::optional<std::string> monitor_device::get_host() const { return server_ ? host_ : std::nullopt; }
