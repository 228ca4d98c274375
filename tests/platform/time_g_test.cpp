/*
 * Checks that time_g prints itself in ISO form to millisecond precision, subtracts across month,
 * year and leap-day boundaries, and validates its calendar and clock fields. Each test runs a
 * table of cases and labels any failure with the time as rendered by iso, which goes through
 * operator<<. The print test then confirms that print and fprint emit exactly the same text as the
 * stream operator.
 */
#include "time_g.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

// Uses operator<<, the form the printing test checks, so failure labels in later tests match what
// the class prints.
std::string iso(const time_g& t) {
    std::ostringstream os;
    os << t;
    return os.str();
}

TEST(time_g, prints_iso_form_with_milliseconds) {
    struct print_case {
        time_g t;
        const char* expected;
    };
    // Milliseconds are rounded: 59.9994 stays at .999, while 59.9996 rounds up to 60.000, which
    // must carry into the minute (41 to 42) rather than print as seconds 60.
    const print_case cases[] = {
        {{2026, 12, 4, 7, 5, 9.125}, "2026-12-04T07:05:09.125"},
        {{2024, 1, 1, 0, 0, 0.0}, "2024-01-01T00:00:00.000"},
        {{1999, 10, 31, 23, 59, 59.9994}, "1999-10-31T23:59:59.999"},
        {{2025, 3, 9, 13, 41, 59.9996}, "2025-03-09T13:42:00.000"},  // rounding carries, never ":60.000"
    };
    for (const auto& c : cases) EXPECT_EQ(iso(c.t), c.expected);

    const time_g t(2026, 12, 4, 7, 5, 9.125);
    // print writes to stdout, so its output is captured and compared with the stream form.
    testing::internal::CaptureStdout();
    t.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "2026-12-04T07:05:09.125");

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The expected text has no trailing newline, and fgets would keep one, so fprint must write
    // none.
    t.fprint(file);
    std::rewind(file);
    char text[64] = {};
    ASSERT_NE(std::fgets(text, sizeof text, file), nullptr);
    std::fclose(file);
    EXPECT_STREQ(text, "2026-12-04T07:05:09.125");
}

TEST(time_g, difference_second_across_calendar_boundaries) {
    struct difference_case {
        time_g later, earlier;
        double seconds;
    };
    const difference_case cases[] = {
        {{2026, 1, 1, 0, 0, 30.0}, {2025, 12, 31, 23, 59, 30.0}, 60.0},       // year boundary
        {{2024, 3, 1, 0, 0, 1.0}, {2024, 2, 29, 23, 59, 59.5}, 1.5},          // leap day to March
        {{2023, 3, 1, 0, 0, 0.0}, {2023, 2, 28, 0, 0, 0.0}, 86400.0},         // no Feb 29 in 2023
        {{2026, 5, 1, 12, 0, 0.25}, {2026, 4, 30, 12, 0, 0.0}, 86400.25},     // month boundary
        {{2025, 1, 1, 0, 0, 0.0}, {2024, 1, 1, 0, 0, 0.0}, 366.0 * 86400.0},  // leap year length
        {{2100, 3, 1, 0, 0, 0.0}, {2100, 2, 28, 0, 0, 0.0}, 86400.0},         // 2100 is not leap
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.later.difference_second(c.earlier), c.seconds) << iso(c.later);
        // Swapping the operands must negate the result exactly, so the subtraction is
        // antisymmetric.
        EXPECT_DOUBLE_EQ(c.earlier.difference_second(c.later), -c.seconds) << iso(c.later);
    }
}

TEST(time_g, is_valid_checks_calendar_and_clock) {
    struct valid_case {
        time_g t;
        bool valid;
    };
    const valid_case cases[] = {
        {{2024, 2, 29, 12, 0, 0.0}, true}, {{2023, 2, 29, 12, 0, 0.0}, false},
        {{2000, 2, 29, 0, 0, 0.0}, true},  {{1900, 2, 29, 0, 0, 0.0}, false},
        {{2026, 4, 31, 0, 0, 0.0}, false}, {{2026, 13, 1, 0, 0, 0.0}, false},
        {{2026, 0, 1, 0, 0, 0.0}, false},  {{2026, 12, 31, 23, 59, 59.999}, true},
        {{2026, 1, 1, 24, 0, 0.0}, false}, {{2026, 1, 1, 0, 60, 0.0}, false},
        {{2026, 1, 1, 0, 0, -0.5}, false}, {time_g(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.t.is_valid(), c.valid) << iso(c.t);

    time_g now;
    now.set_to_now();
    EXPECT_TRUE(now.is_valid());
    // A valid but default or zero time would fail this lower bound, so it shows set_to_now read
    // the real clock.
    EXPECT_GE(now.year(), 2024);
}

}  // namespace
