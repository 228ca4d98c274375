/*
 * Tests time_stamp_converter, which turns date and time, ISO and week-plus-seconds stamps into
 * seconds counted from the start of an origin GPS week. With set_utc(true) it reads stamps as UTC
 * and adds the leap seconds its table gives for the date. The origin is either set with
 * set_week_origin or taken from the first week-seconds stamp, and later stamps keep counting past
 * that week's end instead of wrapping. A rejected stamp makes the call return false and leaves
 * both the output and the origin unchanged.
 */
#include "input/time_stamp_converter.h"

#include <gtest/gtest.h>

// GPS week 1929 began on Sunday 2016-12-25 (1929 × 7 days after 1980-01-06); the leap second of
// 2016-12-31T23:59:60 UTC took GPS time − UTC from 17 s to 18 s.
TEST(time_stamp_converter, utc_stamps_on_both_sides_of_a_leap_second) {
    // Six days after the Sunday that began week 1929: 6 × 86400 = 518400 s.
    const double week_start_2016_12_31 = 6 * 86400.0;  // Saturday of week 1929
    struct row {
        const char* date;
        const char* time;
        double gpst_of_week;  // worked by hand: day + time of day + leaps
    } rows[] = {
        {"2016/12/31", "23:59:59.000", week_start_2016_12_31 + 86399.0 + 17.0},
        {"2016/12/31", "23:59:60.000", week_start_2016_12_31 + 86400.0 + 17.0},
        {"2016/12/31", "23:59:60.500", week_start_2016_12_31 + 86400.5 + 17.0},
        {"2017-01-01", "00:00:00.000", week_start_2016_12_31 + 86400.0 + 18.0},
        {"2017-01-01", "00:00:00.250", week_start_2016_12_31 + 86400.25 + 18.0},
    };
    // UTC mode and origin are set before any conversion. The first row then gives 518400 + 86399 +
    // 17 = 604816 s, and midnight on 2017-01-01 gives 518400 + 86400 + 18 = 604818 s.
    time_stamp_converter utc;
    utc.set_utc(true);
    utc.set_week_origin(1929);
    for (const row& r : rows) {
        // t starts at -1 so that a call returning true without writing t still fails the equality.
        double t = -1.0;
        ASSERT_TRUE(utc.from_date_time(r.date, r.time, t)) << r.date << " " << r.time;
        EXPECT_DOUBLE_EQ(t, r.gpst_of_week) << r.date << " " << r.time;
    }
    // The UTC second 23:59:60 lies between its neighbours: one GPS second after 23:59:59, one before midnight.
    double before = 0, leap = 0, after = 0;
    utc.from_date_time("2016/12/31", "23:59:59", before);
    utc.from_date_time("2016/12/31", "23:59:60", leap);
    utc.from_date_time("2017/01/01", "00:00:00", after);
    EXPECT_EQ(leap - before, 1.0);
    EXPECT_EQ(after - leap, 1.0);
}

// leap_seconds is a static lookup by date. It gives 0 before the first step (including 1979-12-31,
// before the GPS epoch) and rises on the first day after each leap: 1 on 1981-07-01, 14 on
// 2006-01-01 and 18 on 2017-01-01.
TEST(time_stamp_converter, leap_second_table_by_date) {
    struct row {
        int y, m, d, leaps;
    } rows[] = {{1980, 1, 6, 0},    {1981, 6, 30, 0},  {1981, 7, 1, 1},   {1999, 1, 1, 13},
                {2005, 12, 31, 13}, {2006, 1, 1, 14},  {2016, 12, 31, 17}, {2017, 1, 1, 18},
                {2024, 1, 7, 18},   {1979, 12, 31, 0}};
    for (const row& r : rows)
        EXPECT_EQ(time_stamp_converter::leap_seconds(r.y, r.m, r.d), r.leaps) << r.y << "-" << r.m << "-" << r.d;
}

TEST(time_stamp_converter, every_stamp_form_meets_on_the_first_stamps_week_and_continues_past_its_end) {
    // 2024-01-07 is the Sunday that began GPS week 2296 (7 × 2296 days after 1980-01-06).
    time_stamp_converter weeks;
    double t = 0;
    // With no origin set, the first week-seconds stamp fixes it at week 2295.
    ASSERT_TRUE(weeks.from_week_seconds(2295, 604799.5, t));
    EXPECT_EQ(weeks.week_origin(), 2295);
    EXPECT_EQ(t, 604799.5);
    ASSERT_TRUE(weeks.from_week_seconds(2296, 0.5, t));
    EXPECT_EQ(t, 604800.5);  // past the week's end, not back to 0.5

    time_stamp_converter dates;
    dates.set_week_origin(2295);
    // 2024-01-07 is day 0 of week 2296, so counted from 2295 it is 7 × 86400 + 0.5 = 604800.5 s.
    ASSERT_TRUE(dates.from_date_time("2024/01/07", "00:00:00.5", t));
    EXPECT_EQ(t, 604800.5);
    ASSERT_TRUE(dates.from_iso("2024-01-06T23:59:59.500", t));
    EXPECT_EQ(t, 604799.5);

    time_stamp_converter utc;
    utc.set_utc(true);
    utc.set_week_origin(2295);
    // 23:59:42.5 UTC plus 18 leap seconds is 00:00:00.5 GPST on the next day, which is 604800.5 s.
    ASSERT_TRUE(utc.from_date_time("2024-01-06", "23:59:42.5", t));  // 18 s behind GPS time
    EXPECT_EQ(t, 604800.5);
    // In UTC mode week-seconds stamps also get the leap seconds: 604782.5 + 18 = 604800.5.
    ASSERT_TRUE(utc.from_week_seconds(2295, 604782.5, t));
    EXPECT_EQ(t, 604800.5);
}

// Refused stamps: month 13, Feb 29 of 2023, hour 24, minute 60, second 60 on a converter not set
// to UTC, a two-digit year, mixed date separators, a one-digit hour, a non-numeric second, a date
// before the GPS epoch and a negative second. An ISO stamp without the 'T' is refused too. The
// week must be a whole, non-negative number, and the seconds must lie in [0, 604800).
TEST(time_stamp_converter, texts_of_another_form_are_refused) {
    time_stamp_converter c;
    double t = 7.0;
    const char* dates[][2] = {{"2024/13/01", "00:00:00"}, {"2023/02/29", "00:00:00"}, {"2024/01/07", "24:00:00"},
                              {"2024/01/07", "00:60:00"}, {"2024/01/07", "00:00:60"}, {"24/01/07", "00:00:00"},
                              {"2024/01-07", "00:00:00"}, {"2024/01/07", "0:00:00"},  {"2024/01/07", "00:00:0x"},
                              {"1980/01/05", "00:00:00"}, {"2024/01/07", "00:00:-1"}};
    for (const auto& d : dates) EXPECT_FALSE(c.from_date_time(d[0], d[1], t)) << d[0] << " " << d[1];
    EXPECT_FALSE(c.from_iso("2024-01-07 00:00:00", t));
    EXPECT_FALSE(c.from_week_seconds(2296.5, 0.0, t));
    EXPECT_FALSE(c.from_week_seconds(-1, 0.0, t));
    EXPECT_FALSE(c.from_week_seconds(2296, 604800.0, t));
    EXPECT_FALSE(c.from_week_seconds(2296, -0.1, t));
    // None of the failures wrote t or fixed an origin.
    EXPECT_EQ(t, 7.0);
    EXPECT_FALSE(c.week_origin().has_value());
}
