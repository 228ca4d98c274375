/*
 * Builds a reference_hole_rule from the options and the reference's median interval.
 */
#include "analysis/reference_hole_rule.h"

#include <algorithm>
#include <limits>

reference_hole_rule reference_hole_rule::of(std::optional<double> max_reference_gap, double median_interval_s,
                                            double interpolation_tolerance_m) {
    constexpr double no_limit = std::numeric_limits<double>::infinity();
    reference_hole_rule rule;
    // A median that is not positive, NaN included, counts as unknown (0), which leaves
    // long_interval_s at +∞ and, without the option, max_interval_s at 2 s.
    rule.median_interval_s = median_interval_s > 0.0 ? median_interval_s : 0.0;
    rule.interpolation_tolerance_m = interpolation_tolerance_m;
    rule.long_interval_s = rule.median_interval_s > 0.0 ? 2.0 * rule.median_interval_s : no_limit;
    if (max_reference_gap) {
        rule.from_option = true;
        rule.max_interval_s = *max_reference_gap > 0.0 ? *max_reference_gap : no_limit;
    } else if (rule.median_interval_s > 0.0) {
        // A 0.1 s median gives 0.4 s; a 1 s median gives min(4, 2) = 2 s.
        rule.max_interval_s = std::min(4.0 * rule.median_interval_s, longest_default_s);
    }
    return rule;
}
