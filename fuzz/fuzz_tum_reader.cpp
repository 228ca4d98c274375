// Fuzz target: a TUM trajectory (timestamp tx ty tz qx qy qz qw) read by pathscore_tum_reader, in the frame ENU_ENU_HPR.

#include <cstddef>
#include <cstdint>

#include "input/pathscore_tum_reader.h"
#include "pose_reader_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_support::read_pose_file<pathscore_tum_reader>("trajectory.tum", data, size);
}
