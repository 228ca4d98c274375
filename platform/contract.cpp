#include "contract.h"

#include "file_path.h"

namespace contract {

std::string source_path(const char* file) {
    const path_parts parts = split_path(file);
    // The platform layer's files lie directly in its folder; every other file belongs to the sources.
    const std::string parent = parts.directory ? split_path(*parts.directory).name : std::string();
    const char* folder = parent == "platform" ? "platform" : "src";
    return std::string("..\\..\\") + folder + "\\" + parts.stem();
}

}  // namespace contract
