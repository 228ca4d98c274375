/*
 * Reads a redundancies file record by record, turns each record's redundancy numbers into
 * controllability and sensitivity through one redundancy_parameter per parameter, and writes one
 * result line per complete record. The input is opened before the output, and a failure to open
 * the output closes the input before throwing. The parameters are moved into the statistics before
 * the files are closed, so a failure on closing still leaves them stored.
 */
#include "analysis/redundancies_reader.h"

#include <cerrno>
#include <cstring>
#include <iterator>

#include "contract.h"
#include "e_any.h"
#include "plan/run_plan.h"
#include "analysis/redundancy_parameter.h"
#include "analysis/trajectory_statistics.h"

namespace {

constexpr const char* class_name = "redundancies_reader";
constexpr const char* open_error = "Error while trying to open redundancies file, check the options file.";
constexpr const char* close_error = "Error while trying to close redundancies file.";

constexpr std::string_view result_header =
    "#REDUNDANCIES FILE STRUCTURE:\n"
    "# TIME | PAR #1 REDUNDANCY | PAR #1 CONTROLLABILITY | PAR #1 SENSITIVITY | ... | PAR #N REDUNDANCY | "
    "PAR #N CONTROLLABILITY | PAR #N SENSITIVITY\n"
    "\n";

}  // namespace

redundancies_reader::redundancies_reader(const run_plan& plan) : plan_(&plan) {}

void redundancies_reader::analyse(const std::string& path, int parameter_count,
                                  trajectory_statistics& statistics) {
    PS_REQUIRE(parameter_count >= 0);
    const std::string result_path = plan_->names().redundancies_result(path);
    if (!input_.open(path)) {
        // A file that cannot be read must not pass for a file without redundancies.
        throw e_IO(std::string(open_error) + " (" + path + ": " + input_.failure() + ")", class_name, "analyse");
    }
    try {
        output_.open(result_path);
    } catch (const e_any& e) {
        // The input is already open here, so it is closed before the output failure is rethrown.
        input_.close();
        throw e_IO(std::string(open_error) + " (" + e._description() + ")", class_name, "analyse");
    }

    output_.write(result_header);

    // Each call starts fresh accumulators for this file, and the type error probabilities are read
    // from the options at each call.
    std::vector<redundancy_parameter> redundancies(static_cast<std::size_t>(parameter_count));
    for (redundancy_parameter& parameter : redundancies) {
        parameter.set_type_errors(plan_->options().type_I_error_probability_,
                                  plan_->options().type_II_error_probability_);
    }

    // One slot for the time plus one per parameter: 3 parameters give records of 4 numbers and
    // result lines of 1 + 3 × 3 = 10 numbers.
    record_.resize(1 + redundancies.size());
    // Only complete records are taken and written: a record cut short by the end of the file adds no
    // sample and leaves no partial line.
    while (input_.read_record(record_) == number_record_reader::record_status::complete) {
        // result line: time(1) + per parameter redundancy, controllability, sensitivity(3 × parameter_count)
        line_.clear();
        append_number(record_[0]);
        for (std::size_t i = 0; i < redundancies.size(); ++i) {
            const double r = record_[1 + i];
            double controllability = 0.0;
            double sensitivity = 0.0;
            // process fills controllability and sensitivity from r and also takes all three into
            // this parameter's statistics.
            redundancies[i].process(r, controllability, sensitivity);
            append_number(r);
            append_number(controllability);
            append_number(sensitivity);
        }
        line_.push_back('\n');
        output_.write(line_);
    }
    output_.write("\n");

    statistics.set_redundancies(std::move(redundancies));
    input_.close();
    try {
        output_.close();
    } catch (const e_any& e) {
        throw e_IO(std::string(close_error) + " (" + e._description() + ")", class_name, "analyse");
    }
}

void redundancies_reader::append_number(double value) {
    // line_ is cleared for each record but keeps its storage, so one buffer is reused for every
    // line.
    fmt::format_to(std::back_inserter(line_), "{:.10e}   ", value);
}

