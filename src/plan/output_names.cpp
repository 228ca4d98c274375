#include "plan/output_names.h"

#include <utility>

#include "options/pathscore_options.h"

output_names::output_names(std::string root, output_format format) : root_(std::move(root)), format_(format) {}

output_names::output_names(const pathscore_options& options)
    : output_names(options.get_output_file(), options.get_output_format()) {}

std::string output_names::redundancies_result(const std::string& input_path) const {
    return root_ + "_" + stem(input_path) + ".txt";
}

std::string output_names::stem(const std::string& input_path) {
    const std::size_t separator = input_path.find_last_of("/\\");
    std::string stem = separator == std::string::npos ? input_path : input_path.substr(separator + 1);
    const std::size_t extension = stem.rfind('.');
    if (extension != std::string::npos) stem.erase(extension);
    const std::size_t inner_dot = stem.rfind('.');
    if (inner_dot != std::string::npos) stem.erase(0, inner_dot + 1);
    return stem;
}
