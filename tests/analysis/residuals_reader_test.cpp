/*
 * Checks residuals_reader::analyse. It reads a file as a stream of whitespace-separated numbers,
 * where each record is a time followed by one residual per parameter, and fills
 * trajectory_statistics with one accumulator per parameter. Line breaks, tabs, carriage returns
 * and number spelling make no difference. Reading stops at a token that is not a number or at a
 * record cut short, and only complete records count. A new analyse call replaces earlier
 * residuals, and a file that cannot be opened throws e_IO and leaves none.
 */
#include "analysis/residuals_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "e_any.h"
#include "temp_dir.h"
#include "analysis/trajectory_statistics.h"

namespace {

using test_support::temp_dir;
using test_support::write_text;

/// Analyses text written to a file with parameter_count residuals per record.
trajectory_statistics analyse_text(const std::string& text, int parameter_count) {
    // The statistics are returned by value once analyse has read the file, so nothing refers to
    // the temporary directory after it goes out of scope.
    temp_dir dir;
    const std::string path = dir.file("run.res");
    write_text(path, text);
    trajectory_statistics statistics;
    residuals_reader reader;
    reader.analyse(path, parameter_count, statistics);
    return statistics;
}

struct layout_case {
    const char* name;
    const char* text;
};

// Three records (time, r1, r2): (0, 1, 10), (1, 2, 20), (2, 3, 30), laid out in different ways.
const layout_case layout_cases[] = {
    {"one record per line", "0 1 10\n1 2 20\n2 3 30\n"},
    {"records split over lines", "0\n1\n10\n1\n2 20 2\n3\n30"},
    {"all records on one line", "0 1 10 1 2 20 2 3 30"},
    {"tabs, CRLF and blank lines", "\n\t0\t1\t10\r\n\r\n1\t2\t20\r\n2  3   30\r\n\n"},
    {"signs and exponents", "+0.0e0 1 1e1 1 +2 2.0E+01 2 3.0 300e-1\n"},
};

// Every layout must yield the same three records. The time column is read but not accumulated, so
// only the two residual columns are checked.
TEST(residuals_reader, layouts_read_alike) {
    for (const layout_case& c : layout_cases) {
        SCOPED_TRACE(c.name);
        const trajectory_statistics s = analyse_text(c.text, 2);
        ASSERT_TRUE(s.has_residuals());
        const std::vector<statistics_accumulator>& r = s.get_residuals();
        ASSERT_EQ(r.size(), 2u);
        // Figures by hand: mean of 1, 2, 3 is 2 with population variance 2/3; of 10, 20, 30 it is 20, 200/3.
        EXPECT_EQ(r[0].get_count(), 3);
        EXPECT_DOUBLE_EQ(r[0].get_mean(), 2.0);
        EXPECT_NEAR(r[0].get_variance(), 2.0 / 3.0, 1e-12);
        EXPECT_DOUBLE_EQ(r[0].get_max(), 3.0);
        EXPECT_DOUBLE_EQ(r[0].get_min(), 1.0);
        EXPECT_EQ(r[1].get_count(), 3);
        EXPECT_DOUBLE_EQ(r[1].get_mean(), 20.0);
        EXPECT_NEAR(r[1].get_variance(), 200.0 / 3.0, 1e-10);
        EXPECT_DOUBLE_EQ(r[1].get_max(), 30.0);
        EXPECT_DOUBLE_EQ(r[1].get_min(), 10.0);
    }
}

// Whitespace alone counts as empty: the accumulators are still created, one per parameter, but
// hold no samples.
TEST(residuals_reader, empty_file_gives_empty_accumulators) {
    for (const char* text : {"", " \n\t\r\n"}) {
        const trajectory_statistics s = analyse_text(text, 3);
        ASSERT_TRUE(s.has_residuals());
        ASSERT_EQ(s.get_residuals().size(), 3u);
        for (const statistics_accumulator& a : s.get_residuals()) {
            EXPECT_EQ(a.get_count(), 0);
            EXPECT_TRUE(a.is_empty());
        }
    }
}

struct cut_case {
    const char* name;
    const char* text;
    int complete_records;
};

// A record cut short used to give the parameter whose read failed one more sample (the value the failed
// read left behind): only complete records may count.
const cut_case cut_cases[] = {
    {"file ends after the time", "0 1 10\n1 2 20\n2", 2},
    {"file ends inside the record", "0 1 10\n1 2 20\n2 3", 2},
    {"text that is not a number inside a record", "0 1 10\n1 2 x 3 30", 1},
    {"text that is not a number where a record starts", "0 1 10\nend 1 2 20", 1},
};

TEST(residuals_reader, record_cut_short_adds_no_sample) {
    for (const cut_case& c : cut_cases) {
        SCOPED_TRACE(c.name);
        const trajectory_statistics s = analyse_text(c.text, 2);
        const std::vector<statistics_accumulator>& r = s.get_residuals();
        ASSERT_EQ(r.size(), 2u);
        // In "1 2 x 3 30" reading stops at x, so the second record's time and residual are dropped
        // and "3 30" is never read as another record.
        for (const statistics_accumulator& a : r) EXPECT_EQ(a.get_count(), c.complete_records);
        // The first residual's maximum shows whether a partial record leaked in: 2 with two
        // complete records, 1 with one, and never a value from the cut record.
        EXPECT_DOUBLE_EQ(r[0].get_max(), c.complete_records == 2 ? 2.0 : 1.0);
    }
}

// With zero parameters every number is a time, so four records are read and the residuals exist
// but are empty.
TEST(residuals_reader, no_parameters_reads_times_only) {
    const trajectory_statistics s = analyse_text("0 1 2 3\n", 0);
    EXPECT_TRUE(s.has_residuals());
    EXPECT_TRUE(s.get_residuals().empty());
}

TEST(residuals_reader, second_file_replaces_the_first_files_results) {
    temp_dir dir;
    write_text(dir.file("day1.res"), "0 1 2 3\n1 1 2 3\n");
    write_text(dir.file("day2.res"), "0 5 6\n");
    trajectory_statistics statistics;
    residuals_reader reader;

    reader.analyse(dir.file("day1.res"), 3, statistics);
    ASSERT_EQ(statistics.get_residuals().size(), 3u);
    EXPECT_EQ(statistics.get_residuals()[0].get_count(), 2);

    // The second call has a different parameter count. The vector is resized to it and holds only
    // day2's single record, not a combination of both files.
    reader.analyse(dir.file("day2.res"), 2, statistics);
    ASSERT_EQ(statistics.get_residuals().size(), 2u);
    EXPECT_EQ(statistics.get_residuals()[0].get_count(), 1);
    EXPECT_DOUBLE_EQ(statistics.get_residuals()[0].get_mean(), 5.0);
    EXPECT_DOUBLE_EQ(statistics.get_residuals()[1].get_mean(), 6.0);
}

TEST(residuals_reader, missing_file_fails_naming_it) {
    // A missing file used to give empty statistics and a successful run.
    temp_dir dir;
    const std::string path = dir.file("absent.res");
    trajectory_statistics statistics;
    residuals_reader reader;
    try {
        reader.analyse(path, 2, statistics);
        FAIL() << "no exception";
    } catch (const e_IO& e) {
        const std::string description = e._description();
        EXPECT_EQ(description.rfind("Error while trying to open residuals file, check the options file.", 0), 0u)
            << description;
        EXPECT_NE(description.find(path), std::string::npos) << description;
    }
    // The open fails before anything is stored, so has_residuals stays false rather than reporting
    // empty accumulators.
    EXPECT_FALSE(statistics.has_residuals());
}

}  // namespace

namespace {

TEST(residuals_reader, example_file_holds_whole_records_of_three_residuals) {
    // examples/pathscore_options.xml gives run1.res dim="3"; the generator writes one record a second over the
    // 20 minutes of the drive (1201), none in the 90 s of the GNSS outage.
    trajectory_statistics statistics;
    residuals_reader reader;
    reader.analyse(std::string(PATHSCORE_SOURCE_DIR) + "/examples/data/run1.res", 3, statistics);
    ASSERT_EQ(statistics.get_residuals().size(), 3u);
    for (const statistics_accumulator& a : statistics.get_residuals()) {
        // Expects 1201 − 90 = 1111 complete records per residual. The mean within 0.05 of zero
        // only sanity-checks the data.
        EXPECT_EQ(a.get_count(), 1201 - 90);
        EXPECT_LT(std::abs(a.get_mean()), 0.05);  // metres: zero-mean filter residuals
    }
}

}  // namespace
