/*
 * Output names are built from the root prefix and the record format. This part names redundancies
 * results and checks a bare file name against the fleet's reserved names.
 */
#include "plan/output_names.h"

#include <utility>

#include "file_path.h"
#include "options/pathscore_options.h"

output_names::output_names(std::string root, output_format format) : root_(std::move(root)), format_(format) {}

output_names::output_names(const pathscore_options& options)
    : output_names(options.get_output_file(), options.get_output_format()) {}

std::string output_names::redundancies_result(const std::string& input_path) const {
    // Root "out/run" with input "data/run1.red" gives "out/run_run1.txt".
    return root_ + "_" + stem(input_path) + ".txt";
}

std::string output_names::stem(const std::string& input_path) { return split_path(input_path).stem(); }

bool output_names::is_fleet_file_name(const std::string& name) {
    // Stops at the null terminator; a match must be exact.
    for (const char* const* file = fleet_file_names; *file != nullptr; ++file)
        if (name == *file) return true;
    return false;
}
