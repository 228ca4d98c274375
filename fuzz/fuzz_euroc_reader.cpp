// Fuzz target: a EuRoC ground-truth CSV read by pathscore_euroc_reader, in the frame ENU_ENU_HPR.

#include <cstddef>
#include <cstdint>

#include "input/pathscore_euroc_reader.h"
#include "pose_reader_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_support::read_pose_file<pathscore_euroc_reader>("data.csv", data, size);
}
