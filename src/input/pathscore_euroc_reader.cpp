/*
 * Turns one EuRoC line, already split and parsed by pose_file_reader, into an epoch: the
 * nanosecond stamp becomes seconds, fields 1..3 the position, and fields 4..7 go to set_attitude
 * as w, x, y, z.
 */
#include "input/pathscore_euroc_reader.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>

pathscore_euroc_reader::pathscore_euroc_reader(const std::string& data_path)
    : pose_file_reader(data_path, "pathscore_euroc_reader", "EuRoC") {}

void pathscore_euroc_reader::fill(const double* f, const std::string_view* text, int count, tPVA_epoch* out) {
    (void)count;
    // The stamp as an integer: 1.4e18 ns is beyond the 53 bits of a double, its seconds are not.
    std::int64_t ns = 0;
    const std::string_view stamp = text[0];
    const std::from_chars_result parsed = std::from_chars(stamp.data(), stamp.data() + stamp.size(), ns);
    if (parsed.ec != std::errc() || parsed.ptr != stamp.data() + stamp.size() || ns < 0)
        fail(fmt::format("the time stamp \"{}\" is not a whole number of nanoseconds", stamp));
    constexpr std::int64_t ns_per_s = 1000000000;
    // Whole seconds and the remainder convert separately: 1403636579758555392 ns becomes
    // 1403636579 + 0.758555392 s.
    out->time = static_cast<double>(ns / ns_per_s) + 1e-9 * static_cast<double>(ns % ns_per_s);
    for (int i = 0; i < 3; ++i) out->pos[i] = f[1 + i];
    set_attitude(f[4], f[5], f[6], f[7], out);
}
