#include "output/stanford_histogram.h"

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

TEST(stanford_histogram, the_grid_grows_to_hold_every_value_and_keeps_each_count_in_its_bin) {
    // Errors up to 60 times the alarm limit: the grid doubles several times. The counts must equal those
    // of binning every value once with the final bin size.
    std::mt19937 random(7);
    std::lognormal_distribution<double> value(0.0, 1.2);
    std::vector<std::pair<double, double>> epochs;
    stanford_histogram s(1.0);
    for (int k = 0; k < 20000; ++k) {
        const double e = std::min(value(random), 60.0);
        const double p = std::min(value(random), 45.0);
        epochs.emplace_back(e, p);
        s.add(e, p);
    }
    EXPECT_GT(s.range(), 60.0);
    EXPECT_LE(s.range(), 2.0 * 60.0 * 1.0001);
    std::vector<std::uint64_t> expected(stanford_histogram::bins * stanford_histogram::bins, 0);
    for (const auto& [e, p] : epochs)
        ++expected[static_cast<std::size_t>(e / s.bin_size()) * stanford_histogram::bins +
                   static_cast<std::size_t>(p / s.bin_size())];
    std::uint64_t total = 0;
    for (int i = 0; i < stanford_histogram::bins; ++i)
        for (int j = 0; j < stanford_histogram::bins; ++j) {
            ASSERT_EQ(s.count(i, j), expected[static_cast<std::size_t>(i) * stanford_histogram::bins + j])
                << i << ", " << j;
            total += s.count(i, j);
        }
    EXPECT_EQ(total, 20000u);
}
