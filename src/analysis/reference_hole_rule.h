#pragma once

#include <optional>

/// When the two reference epochs around an input epoch are too far apart to interpolate between: a hole of
/// the reference, across which no error is invented. An explicit `max_reference_gap` is the longest
/// interval (0 or less: no limit). Without it, an interval is a hole when it is longer than 4 × the
/// reference's median interval (from its first 101 intervals), and never longer than 2 s, and moreover
/// either longer than 2 s or such that the reference's motion could make interpolating across it wrong by
/// more than `interpolation_tolerance` (the processor bounds that error from the epochs around the
/// interval). Compared epochs whose two reference epochs are more than 2 × the median interval apart are
/// counted apart.
struct reference_hole_rule {
    /// The default's limit on the hole: 2 s, whatever the reference's rate.
    static constexpr double longest_default_s = 2.0;
    /// An input epoch this close (s) to a reference epoch is compared with that epoch, hole or not.
    static constexpr double at_reference_epoch_s = 1e-6;
    /// The lever (m) that turns an angle of attitude (rad) into a distance comparable with the tolerance.
    static constexpr double attitude_lever_m = 1.0;

    double max_interval_s = longest_default_s;  ///< longer intervals are holes (+∞: no limit), but see below
    double long_interval_s = 0.0;               ///< compared epochs over longer intervals are counted (+∞: none)
    double median_interval_s = 0.0;             ///< the reference's median interval (0: fewer than two epochs)
    bool from_option = false;                   ///< max_reference_gap was given
    /// Without max_reference_gap: an interval up to 2 s long is a hole only when interpolating across it
    /// could be wrong by more than this (m).
    double interpolation_tolerance_m = 0.0;

    /// The rule of option max_reference_gap (none: not given) for a reference whose median interval is
    /// median_interval_s (0 when unknown), with the option interpolation_tolerance (m).
    static reference_hole_rule of(std::optional<double> max_reference_gap, double median_interval_s,
                                  double interpolation_tolerance_m = 0.0);

    /// Whether two reference epochs interval_s apart may bracket a hole: longer than the limit. Unless
    /// motion_decides, they do.
    bool is_hole(double interval_s) const { return interval_s > max_interval_s; }
    /// Whether a possible hole of interval_s is decided by the motion around it: the default rule, an
    /// interval of at most 2 s.
    bool motion_decides(double interval_s) const {
        return !from_option && interpolation_tolerance_m > 0.0 && interval_s <= longest_default_s;
    }
    /// Whether interpolating across the interval could be wrong by more than the tolerance, given the bound
    /// of that error (m; the attitude's bound as its angle times attitude_lever_m).
    bool beyond_tolerance(double error_bound_m) const { return !(error_bound_m <= interpolation_tolerance_m); }
    /// Whether an epoch compared between two reference epochs interval_s apart was interpolated over a
    /// long interval.
    bool is_long(double interval_s) const { return interval_s > long_interval_s; }
};
