/*
 * Tests report_text_stream. Its static format() must print a double exactly as a standard
 * ostringstream does in the same notation, sign and precision. Notation, sign and precision are
 * set by chained calls and stay in force from line to line until changed, while open() brings back
 * the defaults. A failure to create the file, or a write error found at close, throws e_any with
 * the path in its message and leaves the stream closed.
 */
#include "output/report_text_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iomanip>
#include <limits>
#include <sstream>

#include "e_any.h"
#include "temp_dir.h"

namespace {

using notation = report_text_stream::notation;

// expected is null where the text is too long to write by hand; then only the match with the
// standard stream is checked.
struct format_case {
    double value;
    notation n;
    bool showpos;
    int precision;
    const char* expected;
};

// Hand-checked texts of the three notations, with and without the plus sign.
const format_case format_cases[] = {
    {100.0, notation::general, false, 6, "100"},
    {0.666666666, notation::general, false, 6, "0.666667"},
    {1234567.0, notation::general, false, 6, "1.23457e+06"},
    {0.0001, notation::general, false, 6, "0.0001"},
    {0.00001, notation::general, false, 6, "1e-05"},
    {0.0, notation::general, true, 6, "+0"},
    {0.0, notation::scientific, true, 6, "+0.000000e+00"},
    {-5.0, notation::scientific, true, 6, "-5.000000e+00"},
    {11.045361017, notation::scientific, false, 6, "1.104536e+01"},
    {1.0, notation::fixed, false, 5, "1.00000"},
    {0.0, notation::fixed, false, 5, "0.00000"},
    {0.01, notation::fixed, true, 11, "+0.01000000000"},
    {7.0, notation::fixed, true, 6, "+7.000000"},
    {1e300, notation::fixed, false, 2, nullptr},  // longer than any small buffer: checked against the stream
};

// The same value through a standard formatted stream in the same state: the behaviour to match.
std::string through_iostream(double value, notation n, bool showpos, int precision) {
    // The manipulators go in before the value, so they take effect the way the stream under test
    // must apply its state.
    std::ostringstream out;
    if (n == notation::fixed) out << std::fixed;
    if (n == notation::scientific) out << std::scientific;
    if (showpos) out << std::showpos;
    out << std::setprecision(precision) << value;
    return out.str();
}

TEST(report_text_stream, formats_like_a_formatted_stream) {
    for (const format_case& c : format_cases) {
        const std::string text = report_text_stream::format(c.value, c.n, c.showpos, c.precision);
        if (c.expected != nullptr) {
            EXPECT_EQ(text, c.expected) << c.value;
        }
        // Every case is also checked against the standard stream, so a hand-written text that is
        // itself wrong would show up here.
        EXPECT_EQ(text, through_iostream(c.value, c.n, c.showpos, c.precision)) << c.value;
    }
    // Infinities and NaN are tested with the plus sign in all three notations, because signs and
    // spellings of non-numbers vary between formatting routes.
    const double special[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (double value : special) {
        for (notation n : {notation::general, notation::fixed, notation::scientific}) {
            EXPECT_EQ(report_text_stream::format(value, n, true, 6), through_iostream(value, n, true, 6));
        }
    }
}

TEST(report_text_stream, format_state_carries_from_line_to_line) {
    test_support::temp_dir dir;
    const std::string path = dir.file("state.txt");
    report_text_stream out;
    out.open(path);
    // Initial state: general notation, 6 significant digits, no sign; integers in decimal.
    out << 2.5 << " " << 3 << " " << 1.0 / 3.0;
    out.end_line();
    out.scientific().showpos(true).precision(6);
    out << "a " << 1.5;
    out.end_line();
    // Nothing set: the previous line's state prints this one, integers signed too.
    out << "b " << 2.0 << " " << 7 << " " << 7u;
    out.end_line();
    // The plus sign set two lines earlier still holds, so 0.02 prints as "+0.02000000000" with 11
    // decimals.
    out.fixed().precision(11);
    out << "c " << 0.02;
    out.end_line();
    out.showpos(false);
    // Switching the sign off still keeps the minus of -1.
    out << "d " << 0.02 << " " << -1;
    out.end_line();
    out.close();
    EXPECT_EQ(test_support::read_text(path),
              "2.5 3 0.333333\n"
              "a +1.500000e+00\n"
              "b +2.000000e+00 +7 7\n"
              "c +0.02000000000\n"
              "d 0.02000000000 -1\n");
}

TEST(report_text_stream, reopening_resets_the_format_state) {
    test_support::temp_dir dir;
    report_text_stream out;
    out.open(dir.file("first.txt"));
    out.fixed().showpos(true).precision(2);
    out.close();
    out.open(dir.file("second.txt"));
    // Had the fixed, signed, two-decimal state survived the reopen, this would print "+0.50"
    // rather than "0.5".
    out << 0.5;
    out.close();
    EXPECT_EQ(test_support::read_text(dir.file("second.txt")), "0.5");
}

TEST(report_text_stream, a_file_that_cannot_be_created_names_its_path) {
    test_support::temp_dir dir;
    // The folder does not exist, so the file cannot be created.
    const std::string path = dir.file("missing_folder/report.txt");
    report_text_stream out;
    try {
        out.open(path);
        FAIL() << "opening " << path << " succeeded";
    } catch (const e_any& failure) {
        EXPECT_NE(std::string(failure.what()).find(path), std::string::npos) << failure.what();
    }
    EXPECT_FALSE(out.is_open());
}

TEST(report_text_stream, a_write_error_found_at_close_names_the_path) {
    // /dev/full can be opened but every write to it fails, so the error only shows once the
    // buffered text is flushed at close.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    report_text_stream out;
    out.open("/dev/full");
    out << "a report that does not fit";
    try {
        out.close();
        FAIL() << "closing /dev/full succeeded";
    } catch (const e_any& failure) {
        EXPECT_NE(std::string(failure.what()).find("/dev/full"), std::string::npos) << failure.what();
    }
    // The stream counts as closed even though close() threw.
    EXPECT_FALSE(out.is_open());
}

}  // namespace
