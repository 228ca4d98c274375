/*
 * Holds a UTC calendar time as separate fields and works only on them. set_to_now reads the system
 * clock as whole seconds plus microseconds. is_valid checks each field against the Gregorian
 * calendar. difference_second converts dates to day counts from 1970 plus seconds. print, fprint
 * and operator<< all share one ISO formatter that rounds to milliseconds.
 */
#include "time_g.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace {

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must lie in 1..12 because it indexes the table directly; is_valid checks that range
    // before calling.
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long days_from_civil(int y, int m, int d) {
    // Counting years from March puts the leap day last. Trace for 1970-01-01: y = 1969, era 4, yoe
    // 369, doy 306, doe 135080, and 4·146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    // Floor division for negative years keeps each era a whole 400-year block.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string iso_text(const time_g& t) {
    // Milliseconds are rounded once, then carried into the minute so 59.9996 never prints as 60.000.
    long long ms = std::llround(t.second() * 1000.0);
    int minute = t.minute();
    // For example, 59.9996 s rounds to 60000 ms and becomes minute + 1, 0 ms. At minute 59 the
    // carry cannot move into the hour, so the value is held at 59.999.
    if (ms >= 60000 && minute < 59) {
        ms -= 60000;
        ++minute;
    } else if (ms >= 60000) {
        ms = 59999;
    }
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}", t.year(), t.month(), t.day(),
                       t.hour(), minute, ms / 1000, ms % 1000);
}

}  // namespace

time_g::time_g(int year, int month, int day, int hour, int minute, double second)
    : year_(year), month_(month), day_(day), hour_(hour), minute_(minute), second_(second) {}

void time_g::set_to_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto us = duration_cast<microseconds>(now.time_since_epoch()).count();
    // Whole seconds and the microsecond remainder come from one clock reading, so the fraction
    // belongs to the same second.
    const std::time_t whole = static_cast<std::time_t>(us / 1000000);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    year_ = utc.tm_year + 1900;
    month_ = utc.tm_mon + 1;
    day_ = utc.tm_mday;
    hour_ = utc.tm_hour;
    minute_ = utc.tm_min;
    second_ = utc.tm_sec + static_cast<double>(us % 1000000) / 1e6;
}

bool time_g::is_valid() const {
    return year_ >= 1 && month_ >= 1 && month_ <= 12 && day_ >= 1 && day_ <= days_in_month(year_, month_) &&
           hour_ >= 0 && hour_ <= 23 && minute_ >= 0 && minute_ <= 59 && second_ >= 0.0 && second_ <= 60.0;
}

double time_g::difference_second(const time_g& other) const {
    const auto whole = [](const time_g& t) {
        return static_cast<double>(days_from_civil(t.year_, t.month_, t.day_) * 86400LL + t.hour_ * 3600LL +
                                   t.minute_ * 60LL);
    };
    // Whole parts and fractions are subtracted separately, so large day-second counts do not swamp
    // the fractional seconds.
    return (whole(*this) - whole(other)) + (second_ - other.second_);
}

void time_g::print() const { fprint(stdout); }

void time_g::fprint(std::FILE* file) const { std::fputs(iso_text(*this).c_str(), file); }

std::ostream& operator<<(std::ostream& os, const time_g& t) { return os << iso_text(t); }
