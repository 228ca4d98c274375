#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// Times of a run as its figures and its page print them. A run's times are seconds of a GPS week when its
/// files carry week/second or date/time stamps (the week is then known); plain seconds otherwise.
namespace gps_time_text {

/// The UTC date and time of `seconds` of GPS week `week`: "2024-01-07 00:00:00.000 UTC".
std::string utc(std::int64_t week, double seconds);

/// The UTC date alone: "2024-01-07".
std::string utc_date(std::int64_t week, double seconds);

/// An epoch in full: "GPS week 2296, 345600.000 s (2024-01-07 00:00:00.000 UTC)", or without a week
/// "345600.000 s (no GPS week or date in the data)".
std::string epoch(std::optional<std::int64_t> week, double seconds);

/// The label of a time axis that counts seconds from `origin`, the epoch `origin_name` names: "Time since
/// the first compared epoch [s]; 0 = " and the epoch in full.
std::string time_axis_label(std::optional<std::int64_t> week, double origin,
                            const char* origin_name = "the first compared epoch");

}  // namespace gps_time_text
