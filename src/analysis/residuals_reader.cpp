#include "analysis/residuals_reader.h"

#include <cerrno>
#include <cstring>

#include "contract.h"
#include "e_any.h"
#include "analysis/statistics_accumulator.h"
#include "analysis/trajectory_statistics.h"

namespace {
constexpr const char* class_name = "residuals_reader";
}  // namespace

void residuals_reader::analyse(const std::string& path, int parameter_count, trajectory_statistics& statistics) {
    PS_REQUIRE(parameter_count >= 0);
    if (!input_.open(path)) {
        // A file that cannot be read must not pass for a file without residuals.
        throw e_IO("Error while trying to open residuals file, check the options file. (" + path + ": " +
                       input_.failure() + ")",
                   class_name, "analyse");
    }

    std::vector<statistics_accumulator> residuals(static_cast<std::size_t>(parameter_count));
    record_.resize(1 + residuals.size());
    // Only complete records are taken: a record cut short by the end of the file leaves every
    // accumulator with the count of the complete records.
    while (input_.read_record(record_) == number_record_reader::record_status::complete) {
        for (std::size_t i = 0; i < residuals.size(); ++i) residuals[i].add_counted_sample(record_[1 + i]);
    }

    statistics.set_residuals(std::move(residuals));
    input_.close();
}
