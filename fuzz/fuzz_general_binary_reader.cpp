// Fuzz target: a general binary trajectory file (records of little-endian doubles) read by
// pathscore_general_reader with fixed metadata: 11 columns, time, position, velocity and attitude, one
// column unmapped. Failures must be e_any; a crash, a hang or undefined behaviour is a finding.

#include <cstddef>
#include <cstdint>
#include <string>

#include "e_any.h"
#include "fuzz_support.h"
#include "input/pathscore_general_reader.h"
#include "input/tPVA_epoch.h"

namespace {

constexpr const char* meta =
    "NO_HEADER_ROWS 1\nNO_FOOTER_ROWS 1\nNO_TOTAL_COLS 11\nCOL_TIME 1\nCOLS_POS 3 4 5\nCOLS_VEL 6 7 8\n"
    "COLS_ATT 9 10 11\nUNITS_TIME s\nUNITS_POS deg deg m\n";

std::string meta_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    meta_path = fuzz_support::write_file("binary.meta", meta);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string data_path = fuzz_support::write_file("trajectory.bin", data, size);
    // Opened afresh on every run but kept, so that its 1 MB buffer is allocated once.
    static pathscore_general_reader reader(data_path, "binary", meta_path);
    try {
        reader.open();
        tPVA_epoch epoch{};
        while (reader.read_epoch(&epoch)) {
        }
    } catch (const e_any&) {
    }
    reader.close();
    return 0;
}
