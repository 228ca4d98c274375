#pragma once

#include "analysis/statistics_accumulator.h"

/// Redundancy analysis of one estimated parameter (or observation): the statistics of its redundancy
/// numbers r and of the two quantities derived from each r with the non-centrality parameter δ0 of the
/// test: the controllability factor √(1/r)·δ0 (the minimal detectable error in units of the parameter's
/// standard deviation) and the sensitivity factor √((1 − r)/r)·δ0. δ0 comes from the probabilities of
/// type I (α) and type II (β) errors. A plain value; every accumulator keeps its own count.
class redundancy_parameter {
public:
    redundancy_parameter() = default;

    /// Sets α and β (both in (0, 1)) and the non-centrality parameter
    /// δ0 = Φ⁻¹(1 − α/2) + Φ⁻¹(1 − β), Φ⁻¹ being the standard normal quantile (dimensionless).
    void set_type_errors(double type_I_error_probability, double type_II_error_probability);
    /// Whether set_type_errors has been called.
    bool is_type_errors_set() const { return type_errors_set_; }

    /// Takes one redundancy number r (nominally in (0, 1]) into the statistics and gives its
    /// controllability √(1/r)·δ0 and sensitivity √((1 − r)/r)·δ0, which are taken into theirs too.
    /// r = 0 gives +∞ for both. Throws e_any "Type error values not set." before set_type_errors.
    void process(double r, double& controllability, double& sensitivity);

    /// Statistics of the redundancy numbers taken. Throws e_any "Type error values not set." before
    /// set_type_errors.
    statistics_accumulator get_redundancy() const;
    /// Statistics of the controllability factors (dimensionless). Throws as get_redundancy.
    statistics_accumulator get_controllability() const;
    /// Statistics of the sensitivity factors (dimensionless). Throws as get_redundancy.
    statistics_accumulator get_sensitivity() const;
    /// The non-centrality parameter δ0 (dimensionless). Throws as get_redundancy.
    double get_non_centrality() const;
    /// The type I error probability α (0.0 before set_type_errors).
    double get_type_I_error_probability() const { return type_I_error_probability_; }
    /// The type II error probability β (0.0 before set_type_errors).
    double get_type_II_error_probability() const { return type_II_error_probability_; }

private:
    /// Throws e_any "Type error values not set." naming the method when the type errors are not set.
    void require_type_errors(const char* method) const;

    statistics_accumulator redundancy_;
    double non_centrality_ = 0.0;
    bool type_errors_set_ = false;
    double type_I_error_probability_ = 0.0;
    double type_II_error_probability_ = 0.0;
    statistics_accumulator controllability_;
    statistics_accumulator sensitivity_;
};
