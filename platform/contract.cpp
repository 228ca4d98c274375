#include "contract.h"

#include <string_view>

namespace contract {

std::string source_path(const char* file) {
    std::string_view path(file);
    const std::size_t separator = path.find_last_of("/\\");
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    name = name.substr(0, name.rfind('.'));
    // The platform layer's files lie directly in its folder; every other file belongs to the sources.
    std::string_view parent = separator == std::string_view::npos ? std::string_view() : path.substr(0, separator);
    parent = parent.substr(parent.find_last_of("/\\") == std::string_view::npos ? 0 : parent.find_last_of("/\\") + 1);
    const std::string_view folder = parent == "platform" ? "platform" : "src";
    return "..\\..\\" + std::string(folder) + "\\" + std::string(name);
}

}  // namespace contract
