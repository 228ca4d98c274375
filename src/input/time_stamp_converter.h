#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "time_g.h"

/// Turns calendar time stamps (GPS week and seconds of week, or a date and a time of day, in GPS time or in
/// UTC) into seconds of one GPS week, the week origin, continuing past the week's end (604800 s and more)
/// and below 0 before it. The origin is the week of the first stamp converted unless it was set before.
///
/// A stamp converts without allocation; the date's day count and its leap seconds are worked out again
/// only when the date changes.
class time_stamp_converter {
public:
    static constexpr double seconds_per_week = 604800.0;
    /// Week numbers below a million (about 19 000 years after 1980) are taken; none beyond.
    static constexpr std::int64_t max_week = 1000000;

    /// Stamps on the UTC scale (true) are moved onto GPS time by the leap seconds of their date.
    void set_utc(bool utc) { utc_ = utc; }

    /// Counts every later stamp from the start of GPS week `week` (weeks since 1980-01-06, not folded at 1024).
    void set_week_origin(std::int64_t week) { origin_ = week; }
    /// The week counted from, once set or once a stamp was converted.
    std::optional<std::int64_t> week_origin() const { return origin_; }

    /// GPS time − UTC in seconds on the UTC date year-month-day: 0 before 1981-07-01, 18 since 2017-01-01.
    /// Dates before the GPS epoch (1980-01-06) give 0.
    static int leap_seconds(int year, int month, int day);

    /// The UTC calendar time of `seconds` (any real number, 604800 s and more past the week's end) counted
    /// from the start of GPS week `week`: GPS time less the leap seconds of the day it falls on. Invalid
    /// (time_g's zero fields) before the GPS epoch, and for a week of max_week or more or |seconds| of 1e12
    /// or more.
    static time_g utc_of(std::int64_t week, double seconds);

    /// Seconds of the origin week of GPS week `week` (a whole number, 0 or more) and `seconds` of that week
    /// (0 ≤ seconds < 604800, or < 604801 on the UTC scale during a leap second) in `t`. False, with `t`
    /// untouched, for a stamp out of those ranges.
    bool from_week_seconds(double week, double seconds, double& t);

    /// Seconds of the origin week of the date `date` ("YYYY/MM/DD" or "YYYY-MM-DD", a real calendar date from
    /// 1980-01-06 on) at the time of day `time_of_day` ("hh:mm:ss" with any decimals of the second; the
    /// second may be 60 on the UTC scale). False, with `t` untouched, for a text of another form.
    bool from_date_time(std::string_view date, std::string_view time_of_day, double& t);

    /// As from_date_time for one ISO 8601 word "YYYY-MM-DDThh:mm:ss.sss" (a "Z" at the end is accepted).
    bool from_iso(std::string_view stamp, double& t);

private:
    /// The day's whole seconds since the GPS epoch on the stamps' scale, with the day's leap seconds on the
    /// UTC scale, for the calendar date year-month-day; false for no such date.
    bool day_start(int year, int month, int day, std::int64_t& start);
    /// The seconds of the origin week of `whole` seconds since the GPS epoch plus `fraction`.
    double of_origin_week(std::int64_t whole, double fraction);

    bool utc_ = false;
    std::optional<std::int64_t> origin_;
    // The last date converted, so that a stamp on the same day needs no calendar arithmetic.
    int cached_date_ = -1;  // year * 10000 + month * 100 + day
    std::int64_t cached_start_ = 0;
    // The last UTC day of a week/seconds stamp and its leap seconds.
    std::int64_t cached_utc_day_ = -1;
    int cached_utc_leap_ = 0;
};
