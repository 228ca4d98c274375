/*
 * Keeps the redundancy statistics of one parameter. set_type_errors must come first to fix δ0;
 * after that, process takes redundancy numbers and the getters return copies of the three
 * accumulators, while before it they throw.
 */
#include "analysis/redundancy_parameter.h"

#include <cmath>

#include "e_any.h"
#include "quantiles.h"

namespace {
constexpr const char* class_name = "redundancy_parameter";
}  // namespace

void redundancy_parameter::set_type_errors(double type_I_error_probability, double type_II_error_probability) {
    type_I_error_probability_ = type_I_error_probability;
    type_II_error_probability_ = type_II_error_probability;
    // Two-sided test of size α with power 1 − β.
    non_centrality_ = quantiles::normal(1.0 - type_I_error_probability / 2.0) +
                      quantiles::normal(1.0 - type_II_error_probability);
    // Example: α = 0.05 and β = 0.2 give δ0 ≈ 1.960 + 0.842 = 2.802 above.
    type_errors_set_ = true;
}

void redundancy_parameter::process(double r, double& controllability, double& sensitivity) {
    require_type_errors("process");
    redundancy_.add_counted_sample(r);
    // With r = 0.25 and δ0 = 2.802, controllability is 2 · 2.802 = 5.604 and sensitivity is √3 ·
    // 2.802 ≈ 4.853; an r above 1 makes the sensitivity NaN.
    controllability = std::sqrt(1.0 / r) * non_centrality_;
    sensitivity = std::sqrt((1.0 - r) / r) * non_centrality_;
    controllability_.add_counted_sample(controllability);
    sensitivity_.add_counted_sample(sensitivity);
}

statistics_accumulator redundancy_parameter::get_redundancy() const {
    require_type_errors("get_redundancy");
    return redundancy_;
}

statistics_accumulator redundancy_parameter::get_controllability() const {
    require_type_errors("get_controllability");
    return controllability_;
}

statistics_accumulator redundancy_parameter::get_sensitivity() const {
    require_type_errors("get_sensitivity");
    return sensitivity_;
}

double redundancy_parameter::get_non_centrality() const {
    require_type_errors("get_non_centrality");
    return non_centrality_;
}

void redundancy_parameter::require_type_errors(const char* method) const {
    if (!type_errors_set_) throw e_any("Type error values not set.", class_name, method);
}
