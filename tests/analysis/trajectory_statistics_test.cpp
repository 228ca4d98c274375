/*
 * Unit tests of trajectory_statistics, which builds running statistics from pairs of consecutive
 * trajectory epochs. Each test sets pathscore_options, passes them through run_plan to initialize,
 * then calls add_epoch(current, next) for each epoch except the last, and may end with
 * add_final_epoch before reading the getters. Together the tests cover epoch and interval counts,
 * the mean interval, gap detection against the nominal frequency plus a threshold, and path length
 * for both metric NED positions and geodetic degrees. They also check that option switches gate
 * each family of accumulators, that the speed is handed back per epoch, that residuals are
 * replaced, and that component indices are checked.
 */
#include "analysis/trajectory_statistics.h"

#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "e_any.h"
#include "options/pathscore_options.h"
#include "plan/run_plan.h"

namespace {

// Only time and position are set; velocity, attitude and standard deviations stay as tPVA_epoch
// default-constructs them, so tests that need those fields set them afterwards.
tPVA_epoch epoch_at(double time, double p1, double p2, double p3) {
    tPVA_epoch e;
    e.time = time;
    e.pos[0] = p1;
    e.pos[1] = p2;
    e.pos[2] = p3;
    return e;
}

/// Analyses every epoch but the last with its successor, as the processor does before the final epoch.
void walk(trajectory_statistics& statistics, const std::vector<tPVA_epoch>& epochs) {
    // Writing the bound as i + 1 < size rather than i < size − 1 keeps an empty vector from
    // wrapping the unsigned subtraction, so zero or one epoch makes no call at all.
    for (std::size_t i = 0; i + 1 < epochs.size(); ++i) statistics.add_epoch(epochs[i], epochs[i + 1]);
}

// With positions in metres, a step is the straight-line distance: north 3 and east 4 give a step
// of 5. A gap is an interval exceeding 1/8 + 0.0625 = 0.1875 s.
pathscore_options ned_options() {
    pathscore_options options;
    options.set_output_CRF("NED_NED_HPR");
    options.nominal_freq_ = 8.0;           // nominal interval 0.125 s
    options.data_gap_threshold_ = 0.0625;  // gap: interval > 0.1875 s
    return options;
}

}  // namespace

// A hand-built North-East-Down trajectory whose times are exact in binary: steps of 5 m and 12 m, one
// interval of 0.25 s (a gap), one of 0.1875 s (exactly at the limit, not a gap).
class trajectory_statistics_hand_built : public ::testing::Test {
protected:
    // Of the six epochs, only the first five are analysed, each paired with its successor. The
    // last time recorded is that of epoch 4 (0.6875 s), not the unanalysed final epoch at 0.8125
    // s.
    void SetUp() override {
        options_ = ned_options();
        options_.position_stat_ON_ = true;
        // Intervals: 0.125, 0.125, 0.25, 0.1875, 0.125. Steps: 5 (north 3, east 4), 12 (down), 0,
        // 5, 12.
        epochs_ = {epoch_at(0.0, 0, 0, 0),  epoch_at(0.125, 3, 4, 0),   epoch_at(0.25, 3, 4, 12),
                   epoch_at(0.5, 3, 4, 12), epoch_at(0.6875, 0, 0, 12), epoch_at(0.8125, 0, 0, 0)};
        statistics_.initialize(run_plan(options_));
        statistics_.set_first_epoch_time(epochs_.front().time);
        walk(statistics_, epochs_);
        statistics_.set_last_epoch_time(epochs_[4].time);
    }

    pathscore_options options_;
    std::vector<tPVA_epoch> epochs_;
    trajectory_statistics statistics_;
};

TEST_F(trajectory_statistics_hand_built, counts_epochs_and_intervals) {
    // add_epoch counts only its first argument, so five calls give five epochs and five intervals.
    EXPECT_EQ(statistics_.get_epoch_count(), 5);
    EXPECT_EQ(statistics_.get_interval_count(), 5);
    EXPECT_EQ(statistics_.get_first_epoch_time(), 0.0);
    EXPECT_EQ(statistics_.get_last_epoch_time(), 0.6875);
}

TEST_F(trajectory_statistics_hand_built, mean_interval_gives_the_data_frequency) {
    // (0.125 + 0.125 + 0.25 + 0.1875 + 0.125) / 5 = 0.1625 s, i.e. 6.153846 Hz
    EXPECT_NEAR(statistics_.get_mean_interval(), 0.1625, 1e-15);
    EXPECT_NEAR(1.0 / statistics_.get_mean_interval(), 6.153846153846154, 1e-12);
}

TEST_F(trajectory_statistics_hand_built, only_the_interval_beyond_the_threshold_is_a_gap) {
    const statistics_accumulator gaps = statistics_.get_data_gaps();
    // 0.25 − 0.125 = 0.125 exceeds 0.0625, so it is a gap. 0.1875 − 0.125 = 0.0625 only equals the
    // threshold, so the test is strictly greater than.
    EXPECT_EQ(gaps.get_count(), 1);
    EXPECT_EQ(gaps.get_mean(), 0.25);
    EXPECT_EQ(gaps.get_max(), 0.25);
    EXPECT_EQ(gaps.get_min(), 0.25);
}

TEST_F(trajectory_statistics_hand_built, length_sums_the_steps) {
    // 5 + 12 + 0 + 5 + 12; the step after the last analysed epoch counts
    EXPECT_DOUBLE_EQ(statistics_.get_trajectory_length(), 34.0);
}

TEST_F(trajectory_statistics_hand_built, position_statistics_cover_the_analysed_epochs) {
    // North of the five analysed epochs: 0, 3, 3, 3, 0 → mean 1.8, variance 9·3/5 − 1.8² = 2.16
    const statistics_accumulator north = statistics_.get_position(1);
    EXPECT_DOUBLE_EQ(north.get_mean(), 1.8);
    EXPECT_NEAR(north.get_variance(), 2.16, 1e-12);
    EXPECT_EQ(north.get_max(), 3.0);
    EXPECT_EQ(north.get_min(), 0.0);
    // Down: 0, 0, 12, 12, 12
    EXPECT_DOUBLE_EQ(statistics_.get_position(3).get_mean(), 7.2);
    // switched off
    EXPECT_TRUE(statistics_.get_velocity(1).is_empty());
    EXPECT_TRUE(statistics_.get_attitude(1).is_empty());
    EXPECT_TRUE(statistics_.get_std_position(1).is_empty());
    EXPECT_TRUE(statistics_.get_speed().is_empty());
}

TEST_F(trajectory_statistics_hand_built, final_epoch_adds_its_samples_but_no_step_or_interval) {
    // The final epoch has no successor, so it adds its samples but no step or interval. The down
    // mean becomes 36 / 6 = 6.
    statistics_.add_final_epoch(epochs_.back());
    EXPECT_EQ(statistics_.get_epoch_count(), 6);
    EXPECT_EQ(statistics_.get_interval_count(), 5);
    EXPECT_DOUBLE_EQ(statistics_.get_trajectory_length(), 34.0);
    EXPECT_EQ(statistics_.get_data_gaps().get_count(), 1);
    // Down of all six epochs: 0, 0, 12, 12, 12, 0
    EXPECT_DOUBLE_EQ(statistics_.get_position(3).get_mean(), 6.0);
}

TEST(trajectory_statistics, gap_test_at_ten_hertz) {
    // 10 Hz, threshold 0.05 s: 0.2 s is a gap (0.2 − 0.1 > 0.05), 0.15 s is not.
    struct gap_case {
        double interval;
        int gaps;
    };
    // Each case is the interval minus the nominal 0.1 s, compared with 0.05: 0.1 gives 0 and 1.0
    // gives 0.9, so only 1.0 is a gap.
    const gap_case cases[] = {{0.2, 1}, {0.15, 0}, {0.1, 0}, {1.0, 1}};
    for (const gap_case& c : cases) {
        SCOPED_TRACE(c.interval);
        pathscore_options options = ned_options();
        options.nominal_freq_ = 10.0;
        options.data_gap_threshold_ = 0.05;
        // A fresh object per case keeps gap counts from carrying over between cases.
        trajectory_statistics statistics;
        statistics.initialize(run_plan(options));
        statistics.add_epoch(epoch_at(0.0, 0, 0, 0), epoch_at(c.interval, 0, 0, 0));
        EXPECT_EQ(statistics.get_data_gaps().get_count(), c.gaps);
    }
}

TEST(trajectory_statistics, time_running_backwards_counts_its_absolute_interval) {
    pathscore_options options = ned_options();
    trajectory_statistics statistics;
    statistics.initialize(run_plan(options));
    // The interval is |0.5 − 1.0| = 0.5 s, so the mean is 0.5. Since 0.5 − 0.125 = 0.375 exceeds
    // 0.0625, it is also a gap.
    statistics.add_epoch(epoch_at(1.0, 0, 0, 0), epoch_at(0.5, 0, 0, 0));
    EXPECT_EQ(statistics.get_mean_interval(), 0.5);
    EXPECT_EQ(statistics.get_data_gaps().get_count(), 1);
}

TEST(trajectory_statistics, geodetic_length_is_in_metres) {
    // LPH_ENU_HPR holds degrees: a step of 0.001° in latitude and longitude with 10 m of height, checked
    // against the WGS84 geodesic between the two points.
    const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
    struct step_case {
        double lat, lon, dlat, dlon;
    };
    const step_case cases[] = {
        {0.0, 10.0, 0.001, 0.001}, {45.0, -3.0, -0.0005, 0.002}, {-60.0, 100.0, 0.0, -0.001}};
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.lat);
        pathscore_options options;
        options.set_output_CRF("LPH_ENU_HPR");
        options.nominal_freq_ = 1.0;
        options.data_gap_threshold_ = 1.0;
        trajectory_statistics statistics;
        statistics.initialize(run_plan(options));
        statistics.add_epoch(epoch_at(0.0, c.lat, c.lon, 100.0),
                             epoch_at(1.0, c.lat + c.dlat, c.lon + c.dlon, 110.0));
        double horizontal = 0.0;
        wgs84.Inverse(c.lat, c.lon, c.lat + c.dlat, c.lon + c.dlon, horizontal);
        // The expected 3D step combines the geodesic horizontal distance with the 10 m height
        // change. The tolerance is relative, 1e-5 of the length.
        const double expected = std::hypot(horizontal, 10.0);
        EXPECT_NEAR(statistics.get_trajectory_length(), expected, 1e-5 * expected);
    }
}

TEST(trajectory_statistics, geodetic_step_across_the_antimeridian_is_the_short_way) {
    pathscore_options options;
    options.set_output_CRF("LPH_ENU_HPR");
    options.nominal_freq_ = 1.0;
    options.data_gap_threshold_ = 1.0;
    trajectory_statistics statistics;
    statistics.initialize(run_plan(options));
    // Subtracting the longitudes naively gives 359.999°. The expected value is the 0.001° wrap
    // across ±180°, using the WGS84 semi-major axis a = 6378137 m.
    statistics.add_epoch(epoch_at(0.0, 0.0, 179.9995, 0.0), epoch_at(1.0, 0.0, -179.9995, 0.0));
    // 0.001° of longitude on the equator: a·π/180 · 0.001
    EXPECT_NEAR(statistics.get_trajectory_length(), 111.31949079327357, 1e-6);
}

TEST(trajectory_statistics, standard_deviations_only_with_the_covariance_analysis) {
    // Standard deviation accumulators depend on Cxx_analysis_ON_, while means depend only on the
    // velocity and attitude switches. The loop checks both settings against one epoch.
    for (bool covariance_on : {false, true}) {
        SCOPED_TRACE(covariance_on);
        pathscore_options options = ned_options();
        options.velocity_stat_ON_ = true;
        options.attitude_stat_ON_ = true;
        options.Cxx_analysis_ON_ = covariance_on;
        trajectory_statistics statistics;
        statistics.initialize(run_plan(options));
        tPVA_epoch e = epoch_at(0.0, 0, 0, 0);
        e.vel[1] = 2.0;
        e.att[2] = -30.0;
        e.std_vel[1] = 0.05;
        e.std_att[2] = 0.5;
        // std_pos is filled, but with position_stat_ON_ off nothing collects it.
        e.std_pos[0] = 1.0;
        statistics.add_epoch(e, epoch_at(0.125, 0, 0, 0));
        EXPECT_EQ(statistics.get_velocity(2).get_mean(), 2.0);
        EXPECT_EQ(statistics.get_attitude(3).get_mean(), -30.0);
        EXPECT_EQ(statistics.get_std_velocity(2).is_empty(), !covariance_on);
        EXPECT_EQ(statistics.get_std_attitude(3).is_empty(), !covariance_on);
        EXPECT_TRUE(statistics.get_std_position(1).is_empty());  // position statistics are off
        if (covariance_on) {
            EXPECT_EQ(statistics.get_std_velocity(2).get_mean(), 0.05);
            EXPECT_EQ(statistics.get_std_attitude(3).get_mean(), 0.5);
        }
    }
}

TEST(trajectory_statistics, speed_is_accumulated_and_handed_back_per_epoch) {
    pathscore_options options = ned_options();
    options.velocity_speed_ON_ = true;
    trajectory_statistics statistics;
    statistics.initialize(run_plan(options));
    tPVA_epoch e1 = epoch_at(10.0, 0, 0, 0);
    e1.vel[0] = 1.0;
    e1.vel[1] = 2.0;
    e1.vel[2] = -2.0;  // speed 3
    tPVA_epoch e2 = epoch_at(10.125, 0, 0, 0);
    e2.vel[0] = 0.0;
    e2.vel[1] = -5.0;
    e2.vel[2] = 0.0;  // speed 5
    // The returned value is the speed of the first argument: |(1, 2, −2)| = 3, then |(0, −5, 0)| =
    // 5, giving a mean of 4 and a maximum of 5.
    EXPECT_EQ(statistics.add_epoch(e1, e2), std::optional<double>(3.0));
    EXPECT_EQ(statistics.add_epoch(e2, epoch_at(10.25, 0, 0, 0)), std::optional<double>(5.0));
    EXPECT_EQ(statistics.get_speed().get_mean(), 4.0);
    EXPECT_EQ(statistics.get_speed().get_max(), 5.0);

    // Without the speed analysis there is none to hand back.
    trajectory_statistics without;
    // Without velocity_speed_ON_, add_epoch returns nullopt and the speed accumulator stays empty.
    without.initialize(run_plan(ned_options()));
    EXPECT_EQ(without.add_epoch(e1, e2), std::nullopt);
    EXPECT_EQ(without.get_speed().get_count(), 0);
}

TEST(trajectory_statistics, residuals_list_is_replaced_per_file) {
    trajectory_statistics statistics;
    // No initialize is needed: a default-constructed object has no residuals.
    EXPECT_FALSE(statistics.has_residuals());
    EXPECT_TRUE(statistics.get_residuals().empty());
    statistics.set_residuals(std::vector<statistics_accumulator>(3));
    EXPECT_TRUE(statistics.has_residuals());
    EXPECT_EQ(statistics.get_residuals().size(), 3u);
    // set_residuals replaces the list rather than appending to it, so three entries followed by
    // one leave exactly one.
    statistics.set_residuals(std::vector<statistics_accumulator>(1));
    EXPECT_EQ(statistics.get_residuals().size(), 1u);
}

TEST(trajectory_statistics, component_outside_one_to_three_is_a_contract_violation) {
    trajectory_statistics statistics;
    // Valid component indices are 1 to 3. Both 0 and 4 throw e_bs_precondition_violation even on
    // an object that was never initialized.
    EXPECT_THROW(statistics.get_position(0), e_bs_precondition_violation);
    EXPECT_THROW(statistics.get_velocity(4), e_bs_precondition_violation);
}
