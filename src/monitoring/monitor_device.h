#pragma once

#include <optional>
#include <string>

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
