#include "input/time_stamp_converter.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "time_g.h"

namespace {

constexpr std::int64_t seconds_per_day = 86400;
constexpr std::int64_t whole_week = 604800;

// The days at which GPS time − UTC grew by one second, and its value from that day on. Source: IERS Bulletin
// C (the announcements of the leap seconds in UTC), counted from the GPS epoch 1980-01-06, when GPS time was
// UTC. No leap second has been announced after 2017-01-01; a new one is one more line here.
struct leap_step {
    int year, month, gpst_minus_utc;
};
constexpr leap_step leap_steps[] = {
    {1981, 7, 1},  {1982, 7, 2},  {1983, 7, 3},  {1985, 7, 4},  {1988, 1, 5},  {1990, 1, 6},
    {1991, 1, 7},  {1992, 7, 8},  {1993, 7, 9},  {1994, 7, 10}, {1996, 1, 11}, {1997, 7, 12},
    {1999, 1, 13}, {2006, 1, 14}, {2009, 1, 15}, {2012, 7, 16}, {2015, 7, 17}, {2017, 1, 18},
};

const time_g gps_epoch(1980, 1, 6, 0, 0, 0.0);

// Days since the GPS epoch of a valid calendar date (time_g does the calendar arithmetic).
std::int64_t day_number(int year, int month, int day) {
    return static_cast<std::int64_t>(std::llround(time_g(year, month, day, 0, 0, 0.0).difference_second(gps_epoch))) /
           seconds_per_day;
}

// GPS time − UTC on a UTC day counted from the GPS epoch.
int leap_seconds_on_day(std::int64_t day) {
    static const auto step_days = [] {
        struct days {
            std::int64_t at[sizeof leap_steps / sizeof leap_steps[0]];
        } d{};
        for (std::size_t i = 0; i < sizeof leap_steps / sizeof leap_steps[0]; ++i)
            d.at[i] = day_number(leap_steps[i].year, leap_steps[i].month, 1);
        return d;
    }();
    for (std::size_t i = sizeof leap_steps / sizeof leap_steps[0]; i-- > 0;)
        if (day >= step_days.at[i]) return leap_steps[i].gpst_minus_utc;
    return 0;
}

// An unsigned decimal integer of exactly `digits` digits at the front of `text`, taken off it.
bool take_int(std::string_view& text, std::size_t digits, int& value) {
    if (text.size() < digits) return false;
    for (std::size_t i = 0; i < digits; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    std::from_chars(text.data(), text.data() + digits, value);
    text.remove_prefix(digits);
    return true;
}

bool take_char(std::string_view& text, char c) {
    if (text.empty() || text[0] != c) return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

int time_stamp_converter::leap_seconds(int year, int month, int day) {
    if (!time_g(year, month, day, 0, 0, 0.0).is_valid()) return 0;
    const std::int64_t number = day_number(year, month, day);
    return number < 0 ? 0 : leap_seconds_on_day(number);
}

time_g time_stamp_converter::utc_of(std::int64_t week, double seconds) {
    // A week or seconds beyond any reader's (a summary may hold anything) would overflow the seconds below.
    if (!(week > -max_week && week < max_week && std::isfinite(seconds) && std::fabs(seconds) < 1e12)) return time_g();
    const double whole_seconds = std::floor(seconds);
    const std::int64_t gps = week * whole_week + static_cast<std::int64_t>(whole_seconds);
    if (gps < 0) return time_g();
    // The leap seconds of the UTC day: that of the GPS day first, then of the day it gives (they differ
    // only on the day a leap second is added).
    int leap = leap_seconds_on_day(gps / seconds_per_day);
    leap = leap_seconds_on_day((gps - leap) / seconds_per_day);
    // Seconds since 1970-01-01 (the C library's calendar) of the UTC time; the GPS epoch is 1980-01-06.
    constexpr std::int64_t gps_epoch_unix = 315964800;
    const std::time_t utc = static_cast<std::time_t>(gps_epoch_unix + gps - leap);
    std::tm t{};
    gmtime_r(&utc, &t);
    return time_g(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec + (seconds - whole_seconds));
}

double time_stamp_converter::of_origin_week(std::int64_t whole, double fraction) {
    if (!origin_) origin_ = (whole >= 0 ? whole : whole - whole_week + 1) / whole_week;
    return static_cast<double>(whole - *origin_ * whole_week) + fraction;
}

bool time_stamp_converter::from_week_seconds(double week, double seconds, double& t) {
    const double limit = utc_ ? seconds_per_week + 1.0 : seconds_per_week;
    if (!(week >= 0.0 && week < max_week && week == std::floor(week) && seconds >= 0.0 && seconds < limit)) return false;
    const double whole_seconds = std::floor(seconds);
    std::int64_t whole = static_cast<std::int64_t>(week) * whole_week + static_cast<std::int64_t>(whole_seconds);
    if (utc_) {
        const std::int64_t day = whole / seconds_per_day;
        if (day != cached_utc_day_) {
            cached_utc_day_ = day;
            cached_utc_leap_ = leap_seconds_on_day(day);
        }
        whole += cached_utc_leap_;
    }
    t = of_origin_week(whole, seconds - whole_seconds);
    return true;
}

bool time_stamp_converter::day_start(int year, int month, int day, std::int64_t& start) {
    const int date = year * 10000 + month * 100 + day;
    if (date != cached_date_) {
        if (!time_g(year, month, day, 0, 0, 0.0).is_valid()) return false;
        const std::int64_t number = day_number(year, month, day);
        if (number < 0) return false;
        cached_start_ = number * seconds_per_day + (utc_ ? leap_seconds_on_day(number) : 0);
        cached_date_ = date;
    }
    start = cached_start_;
    return true;
}

bool time_stamp_converter::from_date_time(std::string_view date, std::string_view time_of_day, double& t) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (!take_int(date, 4, year) || date.empty() || (date[0] != '/' && date[0] != '-')) return false;
    const char separator = date[0];
    date.remove_prefix(1);
    if (!take_int(date, 2, month) || !take_char(date, separator) || !take_int(date, 2, day) || !date.empty())
        return false;
    if (!take_int(time_of_day, 2, hour) || !take_char(time_of_day, ':') || !take_int(time_of_day, 2, minute) ||
        !take_char(time_of_day, ':'))
        return false;
    if (!time_of_day.empty() && time_of_day.back() == 'Z') time_of_day.remove_suffix(1);
    if (time_of_day.size() < 2 || time_of_day[0] < '0' || time_of_day[0] > '9') return false;
    double second = 0.0;
    const auto parsed = std::from_chars(time_of_day.data(), time_of_day.data() + time_of_day.size(), second,
                                        std::chars_format::fixed);
    if (parsed.ec != std::errc() || parsed.ptr != time_of_day.data() + time_of_day.size()) return false;
    const double second_limit = utc_ ? 61.0 : 60.0;
    if (hour > 23 || minute > 59 || !(second >= 0.0 && second < second_limit)) return false;
    std::int64_t start = 0;
    if (!day_start(year, month, day, start)) return false;
    const double whole_second = std::floor(second);
    t = of_origin_week(start + hour * 3600 + minute * 60 + static_cast<std::int64_t>(whole_second),
                       second - whole_second);
    return true;
}

bool time_stamp_converter::from_iso(std::string_view stamp, double& t) {
    const std::size_t split = stamp.find('T');
    if (split == std::string_view::npos) return false;
    return from_date_time(stamp.substr(0, split), stamp.substr(split + 1), t);
}
