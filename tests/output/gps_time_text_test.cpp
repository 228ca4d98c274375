#include "output/gps_time_text.h"

#include <gtest/gtest.h>

TEST(gps_time_text, gps_week_and_seconds_become_the_utc_date_and_time_less_the_leap_seconds_of_the_day) {
    // Truth from date(1): date -u -d @$((315964800 + week * 604800 + seconds - leap)).
    const struct {
        std::int64_t week;
        double seconds;
        const char* utc;
    } cases[] = {
        {0, 0.0, "1980-01-06 00:00:00.000 UTC"},
        {2296, 345600.0, "2024-01-10 23:59:42.000 UTC"},  // 18 leap seconds since 2017
        {2296, 345600.25, "2024-01-10 23:59:42.250 UTC"},
        {2296, 604800.0 + 61.5, "2024-01-14 00:00:43.500 UTC"},  // past the week's end: the next week
        {1930, 18.0, "2017-01-01 00:00:00.000 UTC"},             // the first second with 18
        {1930, 16.0, "2016-12-31 23:59:59.000 UTC"},             // the last one with 17
        {2296, 59.9996, "2024-01-07 00:00:42.000 UTC"},          // rounded to the millisecond, carried
    };
    for (const auto& c : cases)
        EXPECT_EQ(gps_time_text::utc(c.week, c.seconds), c.utc) << c.week << " " << c.seconds;
    EXPECT_EQ(gps_time_text::utc_date(2296, 345600.0), "2024-01-10");
}

TEST(gps_time_text, an_epoch_names_its_week_and_seconds_or_says_that_the_data_have_none) {
    EXPECT_EQ(gps_time_text::epoch(2296, 345600.0), "GPS week 2296, 345600.000 s (2024-01-10 23:59:42.000 UTC)");
    // Seconds past the week's end belong to the next week.
    EXPECT_EQ(gps_time_text::epoch(2296, 604800.0 + 10.0),
              "GPS week 2297, 10.000 s (2024-01-13 23:59:52.000 UTC)");
    EXPECT_EQ(gps_time_text::epoch(std::nullopt, 345600.0), "345600.000 s (no GPS week or date in the data)");
    EXPECT_EQ(gps_time_text::time_axis_label(2296, 0.5),
              "Time since the first compared epoch [s]; 0 = GPS week 2296, 0.500 s (2024-01-06 23:59:42.500 UTC)");
}

// A summary's "gps_week" of 2^62 overflowed the seconds since the GPS epoch (to 0: 1980-01-06).
TEST(gps_time_text, weeks_and_seconds_beyond_the_calendar_give_no_date) {
    EXPECT_EQ(gps_time_text::utc(std::int64_t(1) << 62, 0.0), "a time beyond the GPS calendar");
    EXPECT_EQ(gps_time_text::utc(2296, 1e300), "a time beyond the GPS calendar");
    EXPECT_EQ(gps_time_text::utc_date(std::int64_t(1) << 62, 0.0), "a date beyond the GPS calendar");
    EXPECT_EQ(gps_time_text::utc(0, -1.0), "a time before the GPS epoch");
}
