#pragma once

#include <array>
#include <optional>
#include <vector>

#include "analysis/data_gap_rule.h"
#include "analysis/redundancy_parameter.h"
#include "analysis/statistics_accumulator.h"
#include "input/tPVA_epoch.h"

class run_plan;

/// Analysis of the input trajectory on its own, fed epoch by epoch by the processor: statistics of the
/// position, velocity and attitude components and of their standard deviations (in the output frame's
/// units, as held in the epochs), speed, trajectory length, data intervals and data gaps. Also holds the
/// results of the residuals and redundancies analyses of the current residuals and redundancies files. A
/// plain value: the driver copies it out of the processor at the end of the run.
class trajectory_statistics {
public:
    trajectory_statistics() = default;

    /// Copies the analysis switches and the output frame from the run's plan, and takes its data-gap rule
    /// without a median interval (data_gap_rule::of(nominal_freq, data_gap_threshold, 0)). Called once
    /// before the first epoch.
    void initialize(const run_plan& plan);
    /// Sets the run's data-gap rule (the processor's, which knows the input's median interval).
    void set_data_gap_rule(const data_gap_rule& rule) { data_gaps_rule_ = rule; }

    /// Analyses epoch E, whose successor in the input is N (both in the output frame): the component
    /// statistics that are switched on, the length of the step E→N (m), the speed of E when speed is on,
    /// and the interval E→N with its gap test. Gives E's speed (m/s) when the speed is analysed.
    std::optional<double> add_epoch(const tPVA_epoch& E, const tPVA_epoch& N);
    /// Analyses the final epoch E of the input, which has no successor: the component statistics and the
    /// speed as add_epoch does, no step and no interval. Gives E's speed (m/s) when the speed is analysed.
    std::optional<double> add_final_epoch(const tPVA_epoch& E);

    /// Sets the time (s) of the first analysed epoch.
    void set_first_epoch_time(double time) { first_epoch_time_ = time; }
    /// Sets the time (s) of the last epoch of the analysis window.
    void set_last_epoch_time(double time) { last_epoch_time_ = time; }

    /// Statistics of position component 1, 2 or 3 (output-frame units: deg, deg, m or m).
    statistics_accumulator get_position(int component) const;
    /// Statistics of velocity component 1, 2 or 3 (m/s).
    statistics_accumulator get_velocity(int component) const;
    /// Statistics of attitude component 1, 2 or 3: heading, pitch, roll (deg).
    statistics_accumulator get_attitude(int component) const;
    /// Statistics of the epochs' own standard deviation of position component 1, 2 or 3.
    statistics_accumulator get_std_position(int component) const;
    /// Statistics of the epochs' own standard deviation of velocity component 1, 2 or 3 (m/s).
    statistics_accumulator get_std_velocity(int component) const;
    /// Statistics of the epochs' own standard deviation of attitude component 1, 2 or 3 (deg).
    statistics_accumulator get_std_attitude(int component) const;
    /// Statistics of the speed √(v1² + v2² + v3²) (m/s).
    statistics_accumulator get_speed() const { return speed_; }
    /// Data gaps by the data-gap rule: its own count is the number of gaps; mean, max and min are the gap
    /// intervals (s).
    statistics_accumulator get_data_gaps() const { return data_gaps_; }

    /// Length of the analysed trajectory (m): the sum of the steps between consecutive epochs.
    double get_trajectory_length() const { return trajectory_length_; }
    /// Number of analysed epochs.
    int get_epoch_count() const { return epoch_count_; }
    /// Time (s) of the first analysed epoch.
    double get_first_epoch_time() const { return first_epoch_time_; }
    /// Time (s) of the last epoch of the analysis window.
    double get_last_epoch_time() const { return last_epoch_time_; }
    /// Number of intervals between consecutive epochs that were measured.
    int get_interval_count() const { return interval_count_; }
    /// Mean interval between consecutive epochs (s); 0.0 before the first.
    double get_mean_interval() const { return mean_interval_; }

    /// Replaces the residuals results with one accumulator per parameter of the current residuals file.
    void set_residuals(std::vector<statistics_accumulator> residuals);
    /// Whether residuals results were ever stored.
    bool has_residuals() const { return has_residuals_; }
    /// The residuals results of the current residuals file, parameter 1 first (empty when none).
    const std::vector<statistics_accumulator>& get_residuals() const { return residuals_; }

    /// Replaces the redundancies results with one entry per parameter of the current redundancies file.
    void set_redundancies(std::vector<redundancy_parameter> redundancies);
    /// Whether redundancies results were ever stored.
    bool has_redundancies() const { return has_redundancies_; }
    /// The redundancies results of the current redundancies file, parameter 1 first (empty when none).
    const std::vector<redundancy_parameter>& get_redundancies() const { return redundancies_; }

private:
    /// The component statistics and the speed of E: what every analysed epoch adds.
    std::optional<double> add_samples(const tPVA_epoch& E);
    /// Length (m) of the step from E to N.
    double step_length(const tPVA_epoch& E, const tPVA_epoch& N) const;


    data_gap_rule data_gaps_rule_;
    bool position_stat_ON_ = false;
    bool velocity_stat_ON_ = false;
    bool velocity_speed_ON_ = false;
    bool attitude_stat_ON_ = false;
    bool Cxx_analysis_ON_ = false;
    bool geodetic_output_ = false;  // positions are latitude (deg), longitude (deg), height (m)

    std::array<statistics_accumulator, 3> position_{};
    std::array<statistics_accumulator, 3> velocity_{};
    std::array<statistics_accumulator, 3> attitude_{};
    std::array<statistics_accumulator, 3> std_position_{};
    std::array<statistics_accumulator, 3> std_velocity_{};
    std::array<statistics_accumulator, 3> std_attitude_{};
    statistics_accumulator speed_;

    bool has_residuals_ = false;
    std::vector<statistics_accumulator> residuals_;
    bool has_redundancies_ = false;
    std::vector<redundancy_parameter> redundancies_;

    double trajectory_length_ = 0.0;
    int epoch_count_ = 0;
    double first_epoch_time_ = 0.0;
    double last_epoch_time_ = 0.0;
    int interval_count_ = 0;
    double mean_interval_ = 0.0;
    statistics_accumulator data_gaps_;
};
