// Fuzz target: a trajectory metadata file. The general reader parses it, checks the requested analyses
// against it (input trajectory and reference) and reads a small fixed data file, text and binary, with
// the layout it describes. Failures must be e_any; a crash, a hang or undefined behaviour is a finding.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e_any.h"
#include "monitoring/err_report.h"
#include "fuzz_support.h"
#include "input/pathscore_general_reader.h"
#include "options/pathscore_options.h"
#include "plan/run_plan.h"
#include "input/tPVA_epoch.h"

namespace {

constexpr const char* data_text =
    "# header line\n"
    "time lat lon h vE vN vU heading pitch roll sd_lat sd_lon sd_h\n"
    "100.0 41.5 2.1 120.5 1.0 2.0 0.1 35.0 -0.1 0.2 0.01 0.01 0.03 x y\n"
    "100.1 41.6 2.2 121.5 1.1 2.1 0.1 35.1 -0.1 0.2 0.01 0.01 0.03 x y\n"
    "100.2 41.7 2.3 122.5 1.2 2.2 0.1 35.2 -0.1 0.2 0.01 0.01 0.03 x y\n"
    "footer\n";

std::string text_path;
std::string binary_path;

void read_with(pathscore_general_reader& reader) {
    pathscore_options options;
    options.attitude_stat_ON_ = options.velocity_stat_ON_ = options.Cxx_analysis_ON_ = true;
    options.ext_attitude_stat_ON_ = options.ext_velocity_plotting_ON_ = true;
    err_report err("Pathscore.err");
    try {
        reader.open();
        const input_contents carried = reader.check_metadata(frame_code::LPH_ENU_HPR);
        const run_plan as_input(options, carried, nullptr, &err);
        options.external_assessment_ON_ = true;
        const run_plan as_reference(options, input_contents(), &carried, &err);
        tPVA_epoch epoch{};
        while (reader.read_epoch(&epoch)) {
        }
    } catch (const e_any&) {
        // A rejected metadata file or a data file that does not fit it.
    }
    reader.close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    text_path = fuzz_support::write_file("data.txt", data_text);
    std::vector<double> values(64);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 100.0 + 0.5 * static_cast<double>(i);
    std::vector<std::uint8_t> bytes(values.size() * sizeof(double));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    binary_path = fuzz_support::write_file("data.bin", bytes.data(), bytes.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string metadata_path = fuzz_support::write_file("input.meta", data, size);
    // The readers are opened afresh on every run (a metadata file that fails to parse stops the opening
    // before anything is read) but kept, so that their 1 MB buffers are allocated once.
    static pathscore_general_reader text_reader(text_path, "text", metadata_path);
    static pathscore_general_reader binary_reader(binary_path, "binary", metadata_path);
    read_with(text_reader);
    read_with(binary_reader);
    return 0;
}
