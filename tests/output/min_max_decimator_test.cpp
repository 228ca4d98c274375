/*
 * Checks min_max_decimator on small hand-traced inputs, then drives figure_data_writer through a
 * million epochs. While rows fit the buckets they are written as given; once they overflow, each
 * bucket writes a row of column-wise minima and then one of column-wise maxima, so a spike
 * survives and time still rises.
 */
#include "output/min_max_decimator.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/accuracy_accumulator.h"
#include "analysis/data_gap_rule.h"
#include "analysis/epoch_sink.h"
#include "options/pathscore_options.h"
#include "output/figure_data_writer.h"
#include "plan/run_plan.h"
#include "temp_dir.h"

namespace {

// Writes a row's two columns in fmt's shortest form, so 1.0 appears as 1 and NaN as nan, as the
// expected texts spell them.
void pair_text(const double* r, fmt::memory_buffer& out) { fmt::format_to(std::back_inserter(out), "{} {}\n", r[0], r[1]); }

// The text of the decimator's rows, as written to a file.
std::string written(const min_max_decimator& d) {
    test_support::temp_dir dir;
    buffered_output_file file;
    file.open(dir.file("rows.txt"));
    // write() hands each kept row to pair_text, and breaks come out as empty lines in the text.
    d.write(file, pair_text);
    file.close();
    return test_support::read_text(dir.file("rows.txt"));
}

}  // namespace

TEST(min_max_decimator, keeps_rows_and_breaks_as_they_are_while_they_fit_and_min_and_max_once_merged) {
    // Rows (time, value); "|" is a break before the next row. Expected texts worked out by hand.
    const struct {
        const char* what;
        std::size_t buckets;
        std::vector<double> values;  // NaN: a break
        const char* expected;
    } cases[] = {
        {"fits: every row, breaks once, none before the first, one at the end",
         4,
         {NAN, 1, NAN, NAN, 2, 3, NAN},
         "0 1\n\n1 2\n2 3\n\n"},
        {"one merge: pairs of rows, a break inside a pair between its two rows",
         4,
         {5, 1, 7, NAN, 2, 0, 4},
         "0 1\n1 5\n2 2\n\n3 7\n4 0\n5 4\n"},
        {"two merges: runs of four, the spike kept, a NaN column ignored",
         2,
         {1, 2, 90, 3, -4, NAN, 1, 1, 1},
         "0 1\n3 90\n4 -4\n\n7 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In the second case six rows overflow four buckets, so rows pair up: (0,5),(1,1) give
        // minima 0 1 and maxima 1 5, and the break after (2,7) lands between the minima 2 2 and
        // maxima 3 7 of its pair.
        min_max_decimator d(2, c.buckets);
        double t = 0;
        std::uint64_t added = 0;
        for (const double v : c.values) {
            // A NaN in the list is only a break, so it takes no time step: t counts added rows
            // alone.
            if (std::isnan(v)) {
                d.break_line();
                continue;
            }
            const double row[2] = {t++, v};
            d.add(row);
            ++added;
        }
        EXPECT_EQ(d.rows_added(), added);
        const std::string text = written(d);
        EXPECT_EQ(text, c.expected);
        // rows_written must match the data rows that number_rows finds in the written text.
        EXPECT_EQ(d.rows_written(), test_support::number_rows(text).size());
    }
}

TEST(min_max_decimator, a_column_of_nan_stays_nan) {
    min_max_decimator d(2, 2);
    for (int k = 0; k < 10; ++k) {
        const double row[2] = {static_cast<double>(k), std::numeric_limits<double>::quiet_NaN()};
        d.add(row);
    }
    // Ten rows into two buckets merge into runs of eight: rows 0 to 7 give times 0 and 7, rows 8
    // and 9 follow, and the minimum and maximum of NaN values stay NaN.
    EXPECT_EQ(written(d), "0 nan\n7 nan\n8 nan\n9 nan\n");
}

// The figure data writer of a 1 M-epoch drive: one epoch's spike in the horizontal error, and one dip in
// the vertical velocity error, are both in the error figure's data, which stays a few thousand lines.
TEST(figure_data_writer, a_one_epoch_spike_in_a_million_epochs_is_in_the_error_figures_data) {
    test_support::temp_dir dir;
    pathscore_options options;
    options.set_output_file(dir.file("run"));
    options.ext_velocity_stat_ON_ = true;
    const run_plan plan(options);
    figure_data_writer writer(plan);
    const data_gap_rule gaps = data_gap_rule::of(10.0, 0.5, 0.1);
    writer.begin_walk(gaps);
    writer.begin_comparison(gaps);

    constexpr int epochs = 1000000;
    // A fixed seed makes the noise and the spike and dip positions repeatable; both fall strictly
    // inside, never on the first or last epoch.
    std::mt19937 random(27);
    std::uniform_int_distribution<int> anywhere(1, epochs - 2);
    const int spike_at = anywhere(random), dip_at = anywhere(random);
    std::normal_distribution<double> noise(0.0, 0.3);
    double largest_other = 0.0;
    tPVA_epoch E, d;
    compared_epoch c;
    c.input = &E;
    c.differences = &d;
    for (int k = 0; k < epochs; ++k) {
        E.time = 345600.0 + 0.1 * k;
        d.time = E.time;
        d.pos[0] = noise(random);
        d.pos[1] = noise(random);
        d.pos[2] = noise(random);
        d.vel[2] = 0.01 * noise(random);
        if (k == spike_at) d.pos[0] = 50.0;
        if (k == dip_at) d.vel[2] = -3.0;
        // The spike epoch is left out, so the check below weighs the spike against the biggest
        // ordinary horizontal error.
        if (k != spike_at) largest_other = std::max(largest_other, std::hypot(d.pos[0], d.pos[1]));
        writer.trajectory_epoch(E, std::nullopt);
        writer.compared(c);
    }
    accuracy_accumulator accuracy;
    writer.close(accuracy);

    const std::vector<std::vector<double>> rows = test_support::number_rows(test_support::read_text(dir.file("run_REPORT_errors.dat")));
    // Each bucket writes at most a minimum and a maximum row, which caps the file at twice
    // default_buckets.
    ASSERT_LE(rows.size(), 2 * min_max_decimator::default_buckets);
    ASSERT_GE(rows.size(), min_max_decimator::default_buckets);
    EXPECT_EQ(writer.get_contents().rows, rows.size());
    double largest = 0.0, smallest_vertical_velocity = 0.0, last_time = 0.0;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 10u);
        largest = std::max(largest, row[1]);
        smallest_vertical_velocity = std::min(smallest_vertical_velocity, row[5]);
        // A minima row precedes its maxima row, and both hold column-wise time extremes, so times
        // can only rise.
        EXPECT_GE(row[0], last_time);  // time never goes back
        last_time = row[0];
    }
    EXPECT_NEAR(largest, std::hypot(50.0, 0.0), 2.0);  // the spike itself, not the noise around it
    EXPECT_GT(largest, 10 * largest_other);
    EXPECT_DOUBLE_EQ(smallest_vertical_velocity, -3.0);
    // Times count from the first compared epoch, so the last is 0.1 × 999999 = 99999.9 s.
    EXPECT_NEAR(last_time, 0.1 * (epochs - 1), 1e-6);
}
