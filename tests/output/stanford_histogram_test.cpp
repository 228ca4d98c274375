#include "output/stanford_histogram.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

TEST(stanford_histogram, each_epoch_falls_in_the_region_its_error_protection_level_and_alarm_limit_give) {
    struct row {
        double error, protection_level;
        stanford_histogram::region expected;
    };
    // Alarm limit 2 m; the borders belong where the region definitions put them.
    const row rows[] = {
        {0.5, 1.0, stanford_histogram::normal_operation},
        {1.0, 1.0, stanford_histogram::normal_operation},  // error equal to the protection level: bounded
        {1.5, 1.0, stanford_histogram::misleading_information},
        {2.0, 1.0, stanford_histogram::hazardous_misleading},  // error at the alarm limit
        {17.0, 1.9, stanford_histogram::hazardous_misleading},
        {0.5, 2.0, stanford_histogram::system_unavailable},  // protection level at the alarm limit
        {30.0, 40.0, stanford_histogram::system_unavailable},
        {5.0, 3.0, stanford_histogram::unavailable_misleading},
    };
    stanford_histogram s(2.0);
    int n[stanford_histogram::region_count] = {};
    for (const row& r : rows) {
        s.add(r.error, r.protection_level);
        ++n[r.expected];
    }
    for (int r = 0; r < stanford_histogram::region_count; ++r)
        EXPECT_EQ(s.region_total(static_cast<stanford_histogram::region>(r)), static_cast<std::uint64_t>(n[r]))
            << stanford_histogram::region_name(static_cast<stanford_histogram::region>(r));
    EXPECT_EQ(s.total(), 8u);
    s.add(std::nan(""), 1.0);
    s.add(1.0, INFINITY);
    EXPECT_EQ(s.total(), 8u);
}

TEST(stanford_histogram, each_value_lands_in_the_logarithmic_bin_whose_edges_hold_it) {
    // Values across the grid, on edges (1 m, 10 m), between them, under it (0 too) and over it.
    const double values[] = {0.0, 5e-5, 1e-4, 0.0123, 0.5, 1.0, 1.0 - 1e-12, 2.0, 10.0, 163.7, 99999.0, 1e5, 3e7};
    for (const double error : values) {
        stanford_histogram s(2.0);
        s.add(error, 1.0);
        int found = -1;
        for (int i = 0; i < stanford_histogram::bins; ++i)
            if (s.count(i, stanford_histogram::bin_of(1.0)) == 1) found = i;
        ASSERT_GE(found, 0) << error;
        // The bin's edges hold the value; values off the grid are in its first or last bin.
        if (error < stanford_histogram::lowest)
            EXPECT_EQ(found, 0) << error;
        else if (error >= stanford_histogram::highest)
            EXPECT_EQ(found, stanford_histogram::bins - 1) << error;
        else {
            EXPECT_LE(stanford_histogram::edge(found), error) << error;
            EXPECT_LT(error, stanford_histogram::edge(found + 1)) << error;
        }
        EXPECT_EQ(s.below_grid(), error < 1e-4 ? 1u : 0u) << error;
        EXPECT_EQ(s.above_grid(), error >= 1e5 ? 1u : 0u) << error;
        EXPECT_EQ(s.max_error(), error);
        EXPECT_EQ(s.min_error(), error);
    }
    // Twenty bins a decade: 1 m and 10 m are 20 bins apart, and 1 m starts a bin.
    EXPECT_EQ(stanford_histogram::bin_of(10.0) - stanford_histogram::bin_of(1.0), 20);
    EXPECT_DOUBLE_EQ(stanford_histogram::edge(stanford_histogram::bin_of(1.0)), 1.0);
    EXPECT_NEAR(stanford_histogram::edge(stanford_histogram::bins), stanford_histogram::highest, 1e-6);
}

TEST(stanford_histogram, every_epoch_is_counted_once_and_the_extremes_are_kept_exactly) {
    std::mt19937 random(7);
    std::lognormal_distribution<double> value(0.0, 2.0);
    stanford_histogram s(1.0);
    double smallest = INFINITY, largest = 0.0;
    for (int k = 0; k < 20000; ++k) {
        const double e = value(random), p = value(random);
        s.add(e, p);
        smallest = std::min(smallest, p);
        largest = std::max(largest, e);
    }
    std::uint64_t total = 0;
    for (int i = 0; i < stanford_histogram::bins; ++i)
        for (int j = 0; j < stanford_histogram::bins; ++j) total += s.count(i, j);
    EXPECT_EQ(total, 20000u);
    EXPECT_EQ(s.total(), 20000u);
    EXPECT_EQ(s.min_protection_level(), smallest);
    EXPECT_EQ(s.max_error(), largest);
}
