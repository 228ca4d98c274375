#include "temp_dir.h"

#include <cctype>
#include <regex>
#include <sstream>

namespace test_support {

std::vector<std::vector<double>> number_rows(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        const char first = line[0];
        if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '+' || first == '.'))
            continue;
        std::istringstream fields(line);
        std::vector<double> row;
        for (std::string word; fields >> word;) row.push_back(std::stod(word));
        rows.push_back(row);
    }
    return rows;
}

std::string mask_times(const std::string& text) {
    static const std::regex iso(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?)");
    return std::regex_replace(text, iso, "TIME");
}

}  // namespace test_support
