#pragma once

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cstddef>
#include <cstring>
#include <iterator>

#include "output/fixed_format.h"

// Number formats of the text record files, each the exact text of the printf format named beside it,
// appended to a reusable line buffer (no allocation once the buffer has grown to a line's length).
// The digits come from the exact integer formatting of fixed_format.h; the values it leaves out
// (NaN, infinities, magnitudes beyond its range) go through {fmt}, which gives the same text.

namespace record_format {

namespace detail {

inline constexpr char three_blanks[] = "   ";
inline constexpr char five_blanks[] = "     ";

/// Makes room for max_chars more characters at the end of line and gives where they start; the buffer
/// grows only when a line is longer than any before it.
inline char* open_tail(fmt::memory_buffer& line, std::size_t max_chars) {
    const std::size_t used = line.size();
    line.resize(used + max_chars);
    return line.data() + used;
}

/// Ends the room opened by open_tail at end.
inline void close_tail(fmt::memory_buffer& line, const char* end) {
    line.resize(static_cast<std::size_t>(end - line.data()));
}

/// Appends v as "%.<decimals>f" followed by `blanks` blanks, by {fmt} where the exact integer path does
/// not cover v.
template <int decimals, int blanks = 0>
inline void fixed(fmt::memory_buffer& line, double v) {
    static_assert(blanks >= 0 && blanks <= 3, "at most three blanks follow a number");
    char* const p = open_tail(line, fixed_format::max_fixed_length<decimals> + blanks);
    if (char* const end = fixed_format::write_fixed<decimals>(p, v)) {
        std::memcpy(end, three_blanks, blanks);
        close_tail(line, end + blanks);
        return;
    }
    close_tail(line, p);
    if constexpr (decimals == 5) {
        fmt::format_to(std::back_inserter(line), FMT_COMPILE("{:.5f}"), v);
    } else if constexpr (decimals == 6) {
        fmt::format_to(std::back_inserter(line), FMT_COMPILE("{:.6f}"), v);
    } else if constexpr (decimals == 10) {
        fmt::format_to(std::back_inserter(line), FMT_COMPILE("{:.10f}"), v);
    } else {
        static_assert(decimals == 12, "record files use 5, 6, 10 or 12 decimals");
        fmt::format_to(std::back_inserter(line), FMT_COMPILE("{:.12f}"), v);
    }
    line.append(three_blanks, three_blanks + blanks);
}

}  // namespace detail

/// Appends v as "%.6f" followed by three blanks.
inline void fixed6(fmt::memory_buffer& line, double v) { detail::fixed<6, 3>(line, v); }

/// Appends v as "%.12f" followed by three blanks.
inline void fixed12(fmt::memory_buffer& line, double v) { detail::fixed<12, 3>(line, v); }

/// Appends v as "%.12f" with nothing after it.
inline void fixed12_bare(fmt::memory_buffer& line, double v) { detail::fixed<12>(line, v); }

/// Appends v as "%+e" (explicit sign, 6 digits after the point) followed by three blanks.
inline void signed_scientific(fmt::memory_buffer& line, double v) {
    char* const p = detail::open_tail(line, fixed_format::max_signed_scientific_length + 3);
    if (char* const end = fixed_format::write_signed_scientific(p, v)) {
        std::memcpy(end, detail::three_blanks, 3);
        detail::close_tail(line, end + 3);
        return;
    }
    detail::close_tail(line, p);
    fmt::format_to(std::back_inserter(line), FMT_COMPILE("{:+e}"), v);
    line.append(detail::three_blanks, detail::three_blanks + 3);
}

/// Appends the speed record "%.5f", five blanks, "%.10f".
inline void speed_record(fmt::memory_buffer& line, double time, double speed) {
    detail::fixed<5>(line, time);
    line.append(detail::five_blanks, detail::five_blanks + 5);
    detail::fixed<10>(line, speed);
}

}  // namespace record_format
