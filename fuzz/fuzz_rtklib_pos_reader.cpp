// Fuzz target: an RTKLIB solution file (.pos) read by pathscore_rtklib_reader, its layout taken from its own
// "%" header. Failures must be e_any; a crash, a hang or undefined behaviour is a finding.

#include <cstddef>
#include <cstdint>
#include <string>

#include "e_any.h"
#include "fuzz_support.h"
#include "input/pathscore_rtklib_reader.h"
#include "input/tPVA_epoch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string data_path = fuzz_support::write_file("solution.pos", data, size);
    // A fresh reader each run: the week of the first stamp is the reader's own.
    for (const char* frame : {"LPH_ENU_HPR", "ECEF_ECEF_EXP"}) {
        pathscore_rtklib_reader reader(data_path, frame, (1u << 1) | (1u << 2));
        try {
            reader.open();
            tPVA_epoch epoch{};
            while (reader.read_epoch(&epoch)) {
            }
        } catch (const e_any&) {
        }
        reader.close();
    }
    return 0;
}
