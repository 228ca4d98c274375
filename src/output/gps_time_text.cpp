#include "output/gps_time_text.h"

#include <fmt/format.h>

#include <cmath>

#include "input/time_stamp_converter.h"

namespace gps_time_text {

namespace {

// The calendar fields of a UTC time, the milliseconds rounded once and carried into the second.
struct utc_fields {
    time_g t;
    long long milliseconds;
};

utc_fields fields(std::int64_t week, double seconds) {
    // Rounded to the millisecond first, so that 59.9996 s prints as the next minute, not as 60.000.
    const double rounded = std::round(seconds * 1000.0) / 1000.0;
    const time_g t = time_stamp_converter::utc_of(week, rounded);
    return {t, std::llround((t.second() - std::floor(t.second())) * 1000.0) % 1000};
}

}  // namespace

std::string utc(std::int64_t week, double seconds) {
    const utc_fields f = fields(week, seconds);
    if (!f.t.is_valid()) return week >= 0 && seconds >= 0.0 ? "a time beyond the GPS calendar" : "a time before the GPS epoch";
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:03d} UTC", f.t.year(), f.t.month(), f.t.day(),
                       f.t.hour(), f.t.minute(), static_cast<int>(std::floor(f.t.second())), f.milliseconds);
}

std::string utc_date(std::int64_t week, double seconds) {
    const utc_fields f = fields(week, seconds);
    if (!f.t.is_valid()) return week >= 0 && seconds >= 0.0 ? "a date beyond the GPS calendar" : "a date before the GPS epoch";
    return fmt::format("{:04d}-{:02d}-{:02d}", f.t.year(), f.t.month(), f.t.day());
}

std::string epoch(std::optional<std::int64_t> week, double seconds) {
    if (!week) return fmt::format("{:.3f} s (no GPS week or date in the data)", seconds);
    // Seconds of the week as a receiver prints them: within 0 .. 604800 of the epoch's own week.
    const double in_week = seconds - 604800.0 * std::floor(seconds / 604800.0);
    const std::int64_t own_week = *week + static_cast<std::int64_t>(std::floor(seconds / 604800.0));
    return fmt::format("GPS week {}, {:.3f} s ({})", own_week, in_week, utc(*week, seconds));
}

std::string time_axis_label(std::optional<std::int64_t> week, double origin, const char* origin_name) {
    return fmt::format("Time since {} [s]; 0 = {}", origin_name, epoch(week, origin));
}

}  // namespace gps_time_text
