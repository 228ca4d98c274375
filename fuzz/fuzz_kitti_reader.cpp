// Fuzz target: a KITTI poses file (12 numbers a line, timed by the line index at 10 Hz) read by
// pathscore_kitti_reader, in the frame ENU_ENU_HPR.

#include <cstddef>
#include <cstdint>

#include "input/pathscore_kitti_reader.h"
#include "pose_reader_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_support::read_pose_file<pathscore_kitti_reader>("poses.txt", data, size, "", 10.0);
}
