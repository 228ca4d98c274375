#pragma once

/// When an interval between consecutive input epochs is a data gap: the one rule of the report's
/// "NUMBER OF GAPS", the summary and the page's broken lines. An interval is a gap when it exceeds the
/// nominal interval by more than the threshold. The nominal interval is 1/`nominal_freq` when given, else
/// the median interval of the input (from its first 101 intervals); the threshold is `data_gap_threshold`
/// when given, else 0 when `nominal_freq` is given (the user stated the rate) and half the median
/// interval when it is not.
struct data_gap_rule {
    /// Where the nominal interval and the threshold come from.
    enum class origin {
        option,           ///< nominal_freq (for the nominal interval) or data_gap_threshold (for the threshold)
        median_interval,  ///< the input's median interval, or half of it
        nominal_rate,     ///< a threshold of 0: nominal_freq is given and data_gap_threshold is not
        none,             ///< neither option and no interval to take a median of: nothing is a gap
    };

    double nominal_interval_s = 0.0;  ///< seconds
    double threshold_s = 0.0;         ///< seconds
    origin nominal_from = origin::none;
    origin threshold_from = origin::none;

    /// The rule of options nominal_freq (Hz) and data_gap_threshold (s), each 0 when not given, for an
    /// input whose median interval is median_interval_s (0 when unknown: fewer than two epochs).
    static data_gap_rule of(double nominal_freq, double data_gap_threshold, double median_interval_s);

    /// Whether an interval (s) between consecutive epochs is a gap.
    bool is_gap(double interval_s) const {
        return nominal_from != origin::none && interval_s - nominal_interval_s > threshold_s;
    }

    /// Where the nominal interval comes from, in words for the summary and the page ("1/nominal_freq", ...).
    const char* nominal_source() const;
    /// Where the threshold comes from, in words ("data_gap_threshold", ...).
    const char* threshold_source() const;
};
