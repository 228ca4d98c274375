#pragma once

#include <cstdio>
#include <ostream>

/// Calendar date and time (UTC) with fractional seconds.
class time_g {
public:
    /// An invalid time (all fields zero) until set.
    time_g() = default;
    /// A time from its calendar fields; validity is checked by is_valid().
    time_g(int year, int month, int day, int hour, int minute, double second);

    /// Sets the time to the current UTC time, to the microsecond.
    void set_to_now();

    int year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }
    int hour() const { return hour_; }
    int minute() const { return minute_; }
    /// Seconds within the minute, with fractions, in [0, 60].
    double second() const { return second_; }

    /// True for a real calendar date and a time of day within range.
    bool is_valid() const;
    /// Signed difference this − other, in seconds.
    double difference_second(const time_g& other) const;

    /// Prints the ISO 8601 form (2026-12-04T07:05:09.125) on standard output.
    void print() const;
    /// Prints the ISO 8601 form on an open C stream.
    void fprint(std::FILE* file) const;

private:
    int year_ = 0;
    int month_ = 0;
    int day_ = 0;
    int hour_ = 0;
    int minute_ = 0;
    double second_ = 0.0;
};

/// Writes the ISO 8601 form with milliseconds, for example 2026-12-04T07:05:09.125.
std::ostream& operator<<(std::ostream& os, const time_g& t);
