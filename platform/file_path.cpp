/*
 * Splits a path at its last slash or backslash; the stem drops the last extension.
 */
#include "file_path.h"

path_parts split_path(std::string_view path) {
    path_parts parts;
    const std::size_t separator = path.find_last_of("/\\");
    if (separator == std::string_view::npos) {
        parts.name = std::string(path);
        return parts;
    }
    // A separator at index 0 keeps "/" as the directory instead of an empty string.
    parts.directory = std::string(path.substr(0, separator == 0 ? 1 : separator));
    parts.name = std::string(path.substr(separator + 1));
    return parts;
}

std::string path_parts::stem() const { return name.substr(0, name.rfind('.')); }
