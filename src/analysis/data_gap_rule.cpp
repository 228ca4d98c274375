/*
 * Chooses the data-gap rule's nominal interval and threshold from the two options or from the
 * input's median interval. It also names, in words for the reports, where each value came from.
 */
#include "analysis/data_gap_rule.h"

data_gap_rule data_gap_rule::of(double nominal_freq, double data_gap_threshold, double median_interval_s) {
    data_gap_rule rule;
    // Options take precedence over the median. With neither, nominal_from stays none and is_gap
    // finds no gap. For example, nominal_freq 10 gives a nominal interval of 0.1 s.
    if (nominal_freq > 0.0) {
        rule.nominal_interval_s = 1.0 / nominal_freq;
        rule.nominal_from = origin::option;
    } else if (median_interval_s > 0.0) {
        rule.nominal_interval_s = median_interval_s;
        rule.nominal_from = origin::median_interval;
    }
    if (data_gap_threshold > 0.0) {
        rule.threshold_s = data_gap_threshold;
        rule.threshold_from = origin::option;
    } else if (nominal_freq > 0.0) {
        rule.threshold_from = origin::nominal_rate;
    } else if (median_interval_s > 0.0) {
        // With a median of 0.2 s the threshold is 0.1 s, so a gap is any interval above 0.3 s.
        rule.threshold_s = 0.5 * median_interval_s;
        rule.threshold_from = origin::median_interval;
    }
    return rule;
}

const char* data_gap_rule::nominal_source() const {
    switch (nominal_from) {
        case origin::option:
            return "1/nominal_freq";
        case origin::median_interval:
            return "the median interval of the input's first 101 intervals";
        default:
            return "none: no interval";
    }
}

const char* data_gap_rule::threshold_source() const {
    switch (threshold_from) {
        case origin::option:
            return "data_gap_threshold";
        case origin::nominal_rate:
            return "0, nominal_freq given without data_gap_threshold";
        case origin::median_interval:
            return "half the median interval";
        default:
            return "none";
    }
}
