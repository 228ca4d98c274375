// Fuzz target: an options file through options_file_parser and pathscore_options_reader (reading and the
// consistency checks), then the error report written as at the end of a run. Whatever the file holds, the reader must end with an e_any (its error report then
// tells why) or succeed; anything else escaping, a crash or undefined behaviour is a finding.
//
// The input is written as the options file of the run; relative paths inside it resolve in the scratch
// folder, which holds small data files at the paths that the seeds use (data/..., out/).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>

#include "e_any.h"
#include "monitoring/err_report.h"
#include "fuzz_support.h"
#include "monitoring/log_report.h"
#include "options/pathscore_options.h"
#include "options/pathscore_options_reader.h"

namespace {

constexpr const char* trajectory_meta =
    "NO_HEADER_ROWS 1\nNO_FOOTER_ROWS 0\nNO_TOTAL_COLS 11\nCOL_TIME 1\nCOLS_POS 2 3 4\nCOLS_VEL 5 6 7\n"
    "COLS_ATT 8 9 10\nUNITS_TIME s\nUNITS_POS deg deg m\n";
constexpr const char* trajectory_text =
    "time lat lon h vE vN vU heading pitch roll spare\n"
    "345600.0 41.3879 2.1699 120.0 1.2 1.7 0.0 35.0 -0.1 -0.03 0\n"
    "345600.1 41.3880 2.1700 120.1 1.3 1.8 0.0 35.1 -0.1 -0.03 0\n";
constexpr const char* residuals_text = "345600.0 -0.008 0.006 0.013\n345601.0 0.026 0.029 0.040\n";
constexpr const char* redundancies_text = "345600.0 0.40 0.44 0.27 0.5\n345601.0 0.43 0.48 0.30 0.5\n";

// PATHSCORE_FUZZ_VERBOSE=1 prints why an input was rejected (to replay a reproducer).
const bool verbose = std::getenv("PATHSCORE_FUZZ_VERBOSE") != nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One platform reference for the whole process, so that each parser does not start and stop it.
    xercesc::XMLPlatformUtils::Initialize();
    std::filesystem::create_directories(fuzz_support::scratch_dir() + "/data");
    std::filesystem::create_directories(fuzz_support::scratch_dir() + "/out");
    for (const char* name : {"data/trajectory.meta", "data/reference.meta"})
        fuzz_support::write_file(name, trajectory_meta);
    for (const char* name : {"data/trajectory.txt", "data/reference.txt"})
        fuzz_support::write_file(name, trajectory_text);
    for (const char* name : {"data/run1.res", "data/run2.res"}) fuzz_support::write_file(name, residuals_text);
    fuzz_support::write_file("data/run1.red", redundancies_text);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz_support::write_file("options.xml", data, size);
    fuzz_support::scoped_scratch_cwd cwd;

    pathscore_options options;
    log_report log;
    // The driver's first items, under which the reader adds its own.
    log.add_log_item(0, log_item("pathscore_driver", "INFO", "Go.", 0));
    log.add_log_item(1, log_item("pathscore_driver", "INFO", "Reading options file ...", 1));
    err_report err("Pathscore.err");
    pathscore_options_reader reader;
    reader.set_file_name(path);
    reader.set_schema_file(PATHSCORE_SCHEMA);
    try {
        reader.read(&options, &log, &err);
        reader.check_options(&options, &err);
    } catch (const e_any& e) {
        // A rejected options file: the error report carries the reason.
        if (verbose) std::fprintf(stderr, "rejected: %s\n", e._description().c_str());
    }
    if (verbose) {
        for (int i = 0; i < err.get_item_count(); ++i)
            std::fprintf(stderr, "item %d: %s %s\n", i + 1, err.get_item(i).get_status().value_or("-").c_str(),
                         err.get_item(i).get_description().value_or("-").c_str());
    }
    // The error report is written as at the end of a run: the texts of the file end up in it.
    err.set_program_name("Pathscore");
    err.write_err_report_file(fuzz_support::memory_scratch_dir());
    return 0;
}
