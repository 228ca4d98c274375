#include "output/quality_categories.h"

#include <gtest/gtest.h>

// The colour of a quality follows what its name says, whatever its flag value; the others take the palette
// in turn, and a flag without a name is named by its value.
TEST(quality_categories, a_quality_is_coloured_by_what_its_name_says) {
    const std::vector<quality_categories::category> found = quality_categories::of_flags({
        {6, "ppp"}, {5, "single"}, {4, "dgps"}, {3, "sbas"}, {2, "float"}, {1, "fix"},  // RTKLIB's Q, given out of order
        {10, "RTK fixed"}, {11, "PPP fix"}, {12, "dead reckoning"}, {13, "DR"}, {14, "odometry"}, {15, ""},
        {16, "drift"},
    });
    const struct {
        std::int32_t flag;
        const char* name;
        const char* colour;
    } expected[] = {
        {1, "fix", "#2ca02c"},          {2, "float", "#f28e1c"},           {3, "sbas", "#1f6fd1"},
        {4, "dgps", "#1f6fd1"},         {5, "single", "#d62728"},          {6, "ppp", "#7b3fb0"},
        {10, "RTK fixed", "#2ca02c"},   {11, "PPP fix", "#7b3fb0"},        {12, "dead reckoning", "#8c8c8c"},
        {13, "DR", "#8c8c8c"},          {14, "odometry", "#8c564b"},       {15, "quality 15", "#e377c2"},
        {16, "drift", "#17becf"},  // "dr" only as a word of its own
    };
    ASSERT_EQ(found.size(), std::size(expected));
    for (std::size_t k = 0; k < found.size(); ++k) {
        EXPECT_EQ(found[k].flag, expected[k].flag);
        EXPECT_EQ(found[k].name, expected[k].name);
        EXPECT_EQ(found[k].colour, expected[k].colour) << expected[k].name;
    }
}
