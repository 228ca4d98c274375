// Fuzz target: a general text trajectory file read by pathscore_general_reader with fixed metadata. Each
// input is read twice: with the 28-column layout of the example trajectory (two header rows, no footer)
// and with a 6-column layout read to the end of the file that names a column twice and leaves columns
// unmapped. Failures must be e_any; a crash, a hang or undefined behaviour is a finding.

#include <cstddef>
#include <cstdint>
#include <string>

#include "e_any.h"
#include "fuzz_support.h"
#include "input/pathscore_general_reader.h"
#include "input/tPVA_epoch.h"

namespace {

constexpr const char* full_meta =
    "NO_HEADER_ROWS 2\nNO_FOOTER_ROWS 0\nNO_TOTAL_COLS 28\nCOL_TIME 1\nCOLS_POS 2 3 4\nCOLS_VEL 5 6 7\n"
    "COLS_ATT 8 9 10\nCOLS_STD_POS 11 12 13\nCOLS_STD_VEL 14 15 16\nCOLS_STD_ATT 17 18 19\n"
    "COLS_COR_POS 20 21 22\nCOLS_COR_VEL 23 24 25\nCOLS_COR_ATT 26 27 28\nUNITS_TIME s\nUNITS_POS deg deg m\n";
constexpr const char* sparse_meta =
    "NO_HEADER_ROWS 0 NO_FOOTER_ROWS -1 NO_TOTAL_COLS 6\nCOL_TIME 1 COLS_POS 3 4 5 COLS_STD_POS 3 -1 0\n"
    "UNITS_TIME s UNITS_POS deg deg m\n";

std::string full_meta_path;
std::string sparse_meta_path;

void read_all(pathscore_general_reader& reader) {
    try {
        reader.open();
        tPVA_epoch epoch{};
        while (reader.read_epoch(&epoch)) {
        }
    } catch (const e_any&) {
        // A value that is not a number: reported to the user.
    }
    reader.close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    full_meta_path = fuzz_support::write_file("full.meta", full_meta);
    sparse_meta_path = fuzz_support::write_file("sparse.meta", sparse_meta);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string data_path = fuzz_support::write_file("trajectory.txt", data, size);
    // The readers are opened afresh on every run but kept, so that their 1 MB buffer is allocated once.
    static pathscore_general_reader full_reader(data_path, "text", full_meta_path);
    static pathscore_general_reader sparse_reader(data_path, "text", sparse_meta_path);
    read_all(full_reader);
    read_all(sparse_reader);
    return 0;
}
