#pragma once

#include <optional>

/// When the two reference epochs around an input epoch are too far apart to interpolate between: a hole of
/// the reference, across which no error is invented. An explicit `max_reference_gap` is the longest
/// interval (0 or less: no limit); without it, an interval is a hole when it is longer than 4 × the
/// reference's median interval (from its first 101 intervals), and never longer than 2 s. Compared epochs
/// whose two reference epochs are more than 2 × the median interval apart are counted apart.
struct reference_hole_rule {
    /// The default's limit on the hole: 2 s, whatever the reference's rate.
    static constexpr double longest_default_s = 2.0;
    /// An input epoch this close (s) to a reference epoch is compared with that epoch, hole or not.
    static constexpr double at_reference_epoch_s = 1e-6;

    double max_interval_s = longest_default_s;  ///< longer intervals are holes (+∞: no limit)
    double long_interval_s = 0.0;               ///< compared epochs over longer intervals are counted (+∞: none)
    double median_interval_s = 0.0;             ///< the reference's median interval (0: fewer than two epochs)
    bool from_option = false;                   ///< max_reference_gap was given

    /// The rule of option max_reference_gap (none: not given) for a reference whose median interval is
    /// median_interval_s (0 when unknown).
    static reference_hole_rule of(std::optional<double> max_reference_gap, double median_interval_s);

    /// Whether two reference epochs interval_s apart bracket a hole.
    bool is_hole(double interval_s) const { return interval_s > max_interval_s; }
    /// Whether an epoch compared between two reference epochs interval_s apart was interpolated over a
    /// long interval.
    bool is_long(double interval_s) const { return interval_s > long_interval_s; }
};
