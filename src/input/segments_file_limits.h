#pragma once

#include <cstddef>

/// The limits of a segments file (read_segments_file) and of what a summary brings of it: each segment and
/// each label costs the drift analysis its statistics as the epochs arrive (a label five sketches of about
/// 120 kB), and a line is read whole, as a data file's.
struct segments_file_limits {
    static constexpr std::size_t max_segments = 10000;
    static constexpr std::size_t max_labels = 256;
    static constexpr std::size_t max_label_length = 256;      ///< bytes
    static constexpr std::size_t max_line_length = 1 << 20;  ///< bytes: input_file_buffer::max_piece_bytes
};
