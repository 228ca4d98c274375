/*
 * Turns a path from the options into the first reason found why it cannot be read or written,
 * testing in a fixed order (empty, existence, kind, permission) so the most basic problem is
 * named; an empty string means no problem was found. Both checks append the absolute, normalized
 * path built by absolute, so a relative path is shown resolved against the working folder.
 */
#include "options/path_diagnosis.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string path_diagnosis::absolute(const std::string& path) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    // On failure the path is returned as given; lexically_normal only rewrites the text, so
    // "a/./b/../c" run from /home/u becomes /home/u/a/c without following any link.
    return ec ? path : full.lexically_normal().string();
}

std::string path_diagnosis::why_unreadable(const std::string& path) {
    if (path.empty()) return "the path is empty";
    const std::string tried = "; absolute path tried: " + absolute(path);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // status follows links and its error code is set aside, so a broken link, or any status error,
    // gives a status that does not exist and is reported as "does not exist".
    if (!fs::exists(status)) return "does not exist" + tried;
    if (fs::is_directory(status)) return "is a folder, not a file" + tried;
    // A FIFO or a device cannot be read twice, and some never end (/dev/zero).
    if (!fs::is_regular_file(status)) return "is not a regular file (a FIFO, a device or a socket)" + tried;
    if (::access(path.c_str(), R_OK) != 0) return "is not readable (permissions)" + tried;
    return "";
}

std::string path_diagnosis::why_unwritable(const std::string& path) {
    if (path.empty()) return "the path is empty";
    const std::string tried = "; absolute path tried: " + absolute(path);
    std::error_code ec;
    if (fs::is_directory(path, ec)) return "is a folder, not a file name" + tried;
    fs::path folder = fs::path(path).parent_path();
    // A bare name such as "out.txt" has no parent, so the working folder is the one checked.
    if (folder.empty()) folder = ".";
    const fs::file_status status = fs::status(folder, ec);
    if (!fs::exists(status)) return "the folder " + folder.string() + " does not exist" + tried;
    if (!fs::is_directory(status)) return folder.string() + " is not a folder" + tried;
    if (::access(folder.c_str(), W_OK) != 0) return "the folder " + folder.string() + " is not writable" + tried;
    // As an output is opened: never through a link, never into a FIFO, a socket or a block device.
    const fs::file_status own = fs::symlink_status(path, ec);
    if (fs::is_symlink(own)) return "is a symbolic link, which outputs are never written through" + tried;
    if (fs::exists(own) && !fs::is_regular_file(own) && !fs::is_character_file(own))
        return "is a FIFO, a socket or a block device, which outputs are never written to" + tried;
    if (fs::exists(path, ec) && ::access(path.c_str(), W_OK) != 0) return "is not writable (permissions)" + tried;
    return "";
}
