// Fuzz target: a redundancies file analysed by redundancies_reader, which also writes its result file
// into the scratch folder. The first byte of the input gives the number of parameters per record (its
// value modulo 8, so the character '3' gives 3); the rest is the file. Failures must be e_any; a crash, a
// hang or undefined behaviour is a finding.

#include <cstddef>
#include <cstdint>
#include <string>

#include "e_any.h"
#include "fuzz_support.h"
#include "options/pathscore_options.h"
#include "plan/run_plan.h"
#include "analysis/redundancies_reader.h"
#include "analysis/trajectory_statistics.h"

namespace {

const run_plan& run() {
    static const run_plan plan = [] {
        pathscore_options o;
        o.set_output_file(fuzz_support::memory_scratch_dir() + "/out");
        o.type_I_error_probability_ = 0.001;
        o.type_II_error_probability_ = 0.2;
        return run_plan(o);
    }();
    return plan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int parameter_count = data[0] % 8;
    const std::string path = fuzz_support::write_file("input.red", data + 1, size - 1);
    // One reader serves every file of a run, as in the tool.
    static redundancies_reader reader(run());
    trajectory_statistics statistics;
    try {
        reader.analyse(path, parameter_count, statistics);
    } catch (const e_any&) {
    }
    return 0;
}
