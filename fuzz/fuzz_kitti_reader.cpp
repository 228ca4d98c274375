// Fuzz target: a KITTI poses file (12 numbers a line), timed by the line index read by pathscore_kitti_reader, in the frame ENU_ENU_HPR.
// Failures must be e_any; a crash, a hang or undefined behaviour is a finding.

#include <cstddef>
#include <cstdint>
#include <string>

#include "e_any.h"
#include "fuzz_support.h"
#include "input/pathscore_kitti_reader.h"
#include "input/tPVA_epoch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string data_path = fuzz_support::write_file("poses.txt", data, size);
    // Opened afresh on every run but kept, so that its 1 MB buffer is allocated once.
    static pathscore_kitti_reader reader(data_path, "", 10.0);
    try {
        reader.open();
        reader.check_metadata(frame_code::ENU_ENU_HPR);
        tPVA_epoch epoch{};
        while (reader.read_epoch(&epoch)) {
        }
    } catch (const e_any&) {
    }
    reader.close();
    return 0;
}
