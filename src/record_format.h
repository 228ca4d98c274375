#pragma once

#include <fmt/compile.h>
#include <fmt/format.h>

#include <iterator>

// Number formats of the text record files, each the exact text of the printf format named beside it,
// appended to a reusable line buffer (no allocation once the buffer has grown to a line's length).

namespace record_format {

/// Appends v as "%.6f" followed by three blanks.
inline void fixed6(fmt::memory_buffer& line, double v) {
    fmt::format_to(std::back_inserter(line), FMT_COMPILE("{:.6f}   "), v);
}

/// Appends v as "%.12f" followed by three blanks.
inline void fixed12(fmt::memory_buffer& line, double v) {
    fmt::format_to(std::back_inserter(line), FMT_COMPILE("{:.12f}   "), v);
}

/// Appends v as "%.12f" with nothing after it.
inline void fixed12_bare(fmt::memory_buffer& line, double v) {
    fmt::format_to(std::back_inserter(line), FMT_COMPILE("{:.12f}"), v);
}

/// Appends v as "%+e" (explicit sign, 6 digits after the point) followed by three blanks.
inline void signed_scientific(fmt::memory_buffer& line, double v) {
    fmt::format_to(std::back_inserter(line), FMT_COMPILE("{:+e}   "), v);
}

/// Appends the speed record "%.5f", five blanks, "%.10f".
inline void speed_record(fmt::memory_buffer& line, double time, double speed) {
    fmt::format_to(std::back_inserter(line), FMT_COMPILE("{:.5f}     {:.10f}"), time, speed);
}

}  // namespace record_format
