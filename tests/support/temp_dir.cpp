#include "temp_dir.h"

#include <regex>

namespace test_support {

std::string mask_times(const std::string& text) {
    static const std::regex iso(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?)");
    return std::regex_replace(text, iso, "TIME");
}

}  // namespace test_support
