#include "contract.h"

namespace contract {

std::string source_path(const char* folder, const char* unit) {
    return std::string("..\\..\\") + folder + "\\" + unit;
}

}  // namespace contract
