// Fuzz target: a residuals file analysed by residuals_reader. The first byte of the input gives the
// number of parameters per record (its value modulo 8, so the character '3' gives 3); the rest is the
// file. Failures must be e_any; a crash, a hang or undefined behaviour is a finding.

#include <cstddef>
#include <cstdint>
#include <string>

#include "e_any.h"
#include "fuzz_support.h"
#include "analysis/residuals_reader.h"
#include "analysis/trajectory_statistics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int parameter_count = data[0] % 8;
    const std::string path = fuzz_support::write_file("input.res", data + 1, size - 1);
    // One reader serves every file of a run, as in the tool.
    static residuals_reader reader;
    trajectory_statistics statistics;
    try {
        reader.analyse(path, parameter_count, statistics);
    } catch (const e_any&) {
    }
    return 0;
}
