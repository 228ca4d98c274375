// The systematic errors of a comparison: drives generated in memory with a known offset, time offset,
// lever-arm mismatch and noise, fed to the fit as the comparison would, and the whole-second search on
// time lines shifted by known offsets.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analysis/systematic_error_estimator.h"
#include "analysis/systematic_error_fit.h"
#include "analysis/whole_second_offset_search.h"
#include "normal_equations.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;

// The reference at one time: position (m, North, East, Down), velocity (m/s) and body-to-NED rotation.
struct state {
    Eigen::Vector3d p, v;
    Eigen::Matrix3d R;
};

// Body (forward, right, down) to North, East, Down from heading, pitch, roll (rad), built from axis
// rotations: yaw about Down, then pitch about the new right axis, then roll about forward.
Eigen::Matrix3d body_to_ned(double heading, double pitch, double roll) {
    return (Eigen::AngleAxisd(heading, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(pitch, Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(roll, Eigen::Vector3d::UnitX()))
        .toRotationMatrix();
}

// A figure-eight of 200 m by 100 m driven in 120 s, over a hill (Down ± 3 m), the body banking into the
// turns: heading, pitch and roll all change, so every unknown is excited.
state figure_eight(double t) {
    const double w = 2.0 * pi / 120.0, A = 100.0;
    state s;
    s.p << A * std::sin(w * t), 0.5 * A * std::sin(2.0 * w * t), 3.0 * std::sin(w * t / 3.0);
    s.v << A * w * std::cos(w * t), A * w * std::cos(2.0 * w * t), w * std::cos(w * t / 3.0);
    const double heading = std::atan2(s.v(1), s.v(0));
    const double pitch = -std::atan2(s.v(2), std::hypot(s.v(0), s.v(1)));
    const double roll = 8.0 * deg * std::sin(2.0 * w * t);
    s.R = body_to_ned(heading, pitch, roll);
    return s;
}

// A straight road heading 30°, level, speeding up and slowing down (the velocity changes, the attitude
// does not).
state straight_line(double t) {
    const double heading = 30.0 * deg;
    const Eigen::Vector3d along(std::cos(heading), std::sin(heading), 0.0);
    const double distance = 15.0 * t + 40.0 * std::sin(2.0 * pi * t / 60.0);
    const double speed = 15.0 + 40.0 * 2.0 * pi / 60.0 * std::cos(2.0 * pi * t / 60.0);
    state s;
    s.p = distance * along;
    s.v = speed * along;
    s.R = body_to_ned(heading, 0.0, 0.0);
    return s;
}

struct truth {
    Eigen::Vector3d b;
    double tau;
    Eigen::Vector3d dl;
};

// One drive of `seconds` at 10 Hz with the errors of the model and white noise of sigma (m) per axis.
template <class Drive>
systematic_errors fit_drive(Drive drive, const truth& x, double sigma, unsigned seed, double seconds = 600.0) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    systematic_error_fit fit(true);
    for (int k = 0; k < static_cast<int>(seconds * 10.0); ++k) {
        const state s = drive(0.1 * k);
        const Eigen::Vector3d e =
            x.b - s.v * x.tau + s.R * x.dl + Eigen::Vector3d(noise(random), noise(random), noise(random));
        fit.add(e, s.v, s.R);
    }
    return fit.solve();
}

double sample_std(const std::vector<double>& values) {
    double mean = 0.0;
    for (const double v : values) mean += v;
    mean /= static_cast<double>(values.size());
    double sum = 0.0;
    for (const double v : values) sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

}  // namespace

TEST(systematic_error_fit, recovers_offset_time_offset_and_lever_arm_within_their_standard_errors) {
    const truth cases[] = {
        {{0.0, 0.0, 0.0}, 0.0, {0.0, 0.0, 0.0}},
        {{0.30, -0.20, 0.10}, 0.020, {0.50, 0.0, 0.0}},
        {{-1.0, 0.5, 2.0}, -0.050, {-0.3, 0.8, 0.4}},
        {{0.0, 0.0, 0.0}, 0.050, {1.0, -1.0, 0.0}},
        {{5.0, 5.0, -5.0}, -0.010, {0.0, 0.0, 1.0}},
    };
    constexpr int seeds = 20;
    constexpr double sigma = 0.05;
    // Per unknown (b, τ, Δl), the errors of every drive over their standard errors.
    std::vector<double> normalised[7];
    // Estimates beyond 3 standard errors: 0.27 % of honest ones are, about 2 of these 700.
    int beyond_3 = 0;
    unsigned seed = 0;
    for (const truth& x : cases) {
        for (int run = 0; run < seeds; ++run) {
            const systematic_errors f = fit_drive(figure_eight, x, sigma, ++seed);
            ASSERT_TRUE(f.solved && f.time_offset_observable && f.lever_arm_observable);
            const double estimate[7] = {f.offset[0], f.offset[1], f.offset[2], f.time_offset,
                                        f.lever_arm[0], f.lever_arm[1], f.lever_arm[2]};
            const double std_error[7] = {f.offset_std[0], f.offset_std[1], f.offset_std[2], f.time_offset_std,
                                         f.lever_arm_std[0], f.lever_arm_std[1], f.lever_arm_std[2]};
            const double value[7] = {x.b(0), x.b(1), x.b(2), x.tau, x.dl(0), x.dl(1), x.dl(2)};
            for (int i = 0; i < 7; ++i) {
                // Far outside its standard errors, an estimate is wrong, not unlucky (p ≈ 7e-6 a draw).
                EXPECT_LT(std::fabs(estimate[i] - value[i]), 4.5 * std_error[i] + 1e-12)
                    << "unknown " << i << " seed " << seed;
                if (std::fabs(estimate[i] - value[i]) >= 3.0 * std_error[i] + 1e-12) ++beyond_3;
                normalised[i].push_back((estimate[i] - value[i]) / std_error[i]);
            }
            // The RMS after the fit is the noise's (3 axes): the model leaves nothing else.
            EXPECT_NEAR(f.rms_after, sigma * std::sqrt(3.0), 0.05 * sigma * std::sqrt(3.0));
        }
    }
    EXPECT_LE(beyond_3, 7) << "estimates beyond 3 standard errors, of 700";
    // A standard error is honest when the errors it describes scatter by it: the spread of the normalised
    // errors of 100 drives is 1 within 20 %.
    for (int i = 0; i < 7; ++i) {
        const double spread = sample_std(normalised[i]);
        EXPECT_GT(spread, 0.8) << "unknown " << i;
        EXPECT_LT(spread, 1.2) << "unknown " << i;
    }
}

TEST(systematic_error_fit, a_straight_drive_leaves_the_lever_arm_unobservable_and_still_finds_the_time_offset) {
    const truth x{{0.2, -0.1, 0.3}, 0.030, {0.5, 0.2, 0.0}};
    const systematic_errors f = fit_drive(straight_line, x, 0.02, 7);
    ASSERT_TRUE(f.solved);
    EXPECT_TRUE(f.lever_arm_in_model);
    EXPECT_FALSE(f.lever_arm_observable);
    ASSERT_TRUE(f.time_offset_observable);
    EXPECT_LT(std::fabs(f.time_offset - x.tau), 3.0 * f.time_offset_std);
    // The offset then holds b + R·Δl, the lever arm seen on the fixed axes of the road.
    const Eigen::Vector3d seen = x.b + straight_line(0.0).R * x.dl;
    for (int i = 0; i < 3; ++i) EXPECT_LT(std::fabs(f.offset[i] - seen(i)), 3.0 * f.offset_std[i]) << i;

    // Standing still as well: nothing but the offset can be told.
    systematic_error_fit still(true);
    for (int k = 0; k < 100; ++k) still.add({0.1, 0.2, 0.3}, Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity());
    const systematic_errors s = still.solve();
    ASSERT_TRUE(s.solved);
    EXPECT_FALSE(s.time_offset_observable);
    EXPECT_FALSE(s.lever_arm_observable);
    EXPECT_NEAR(s.offset[2], 0.3, 1e-12);
    EXPECT_NEAR(s.rms_after, 0.0, 1e-6);  // Σ|e|² − xᵀu: rounding of 14 in 1e16
    EXPECT_NEAR(s.rms_before, std::sqrt(0.01 + 0.04 + 0.09), 1e-12);

    // No epoch: no fit.
    EXPECT_FALSE(systematic_error_fit(true).solve().solved);
}

namespace {

// The figure-eight 20 ms late, with white noise of 5 cm, and with `outliers` of its epochs (a share) 20 to
// 50 m wrong in a random direction.
systematic_errors late_drive(double outliers, bool robust, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    systematic_error_fit fit(true);
    for (int k = 0; k < 6000; ++k) {
        const state s = figure_eight(0.1 * k);
        Eigen::Vector3d e = -s.v * 0.020 + Eigen::Vector3d(noise(random), noise(random), noise(random));
        if (uniform(random) < outliers) {
            const Eigen::Vector3d direction = Eigen::Vector3d(noise(random), noise(random), noise(random)).normalized();
            e += (20.0 + 30.0 * uniform(random)) * direction;
        }
        fit.add(e, s.v, s.R);
    }
    return fit.solve(robust);
}

}  // namespace

TEST(systematic_error_fit, the_robust_fit_finds_a_20_ms_latency_through_5_percent_of_gross_errors) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        const systematic_errors clean = late_drive(0.0, true, seed);
        const systematic_errors wrong = late_drive(0.05, true, seed);
        const systematic_errors least_squares = late_drive(0.05, false, seed);
        ASSERT_TRUE(clean.robust && wrong.robust && wrong.time_offset_observable) << seed;
        EXPECT_FALSE(least_squares.robust);
        EXPECT_LT(std::fabs(wrong.time_offset - 0.020), 3.0 * wrong.time_offset_std) << seed;
        EXPECT_LT(wrong.time_offset_std, 1.5 * clean.time_offset_std) << seed;
        // The least squares over the same epochs cannot tell 20 ms: what the robust fit is for.
        EXPECT_GT(least_squares.time_offset_std, 5.0 * wrong.time_offset_std) << seed;
        // About 300 gross errors, each down-weighted, and few of the good epochs (Huber's k is 3 σ in 3D).
        EXPECT_GT(wrong.down_weighted, 250u);
        EXPECT_LT(wrong.down_weighted, 450u);
        EXPECT_EQ(wrong.robust_epochs, 6000u);
        // Clean, the robust fit is the least squares within a fraction of their standard errors.
        const systematic_errors clean_least_squares = late_drive(0.0, false, seed);
        EXPECT_NEAR(clean.time_offset, clean_least_squares.time_offset, 0.3 * clean_least_squares.time_offset_std);
        EXPECT_NEAR(clean.time_offset_std, clean_least_squares.time_offset_std, 0.2 * clean_least_squares.time_offset_std);
    }
}

TEST(systematic_error_fit, keeps_at_most_its_bound_of_epochs_for_the_robust_fit_evenly_thinned) {
    systematic_error_fit fit(true);
    const std::size_t epochs = 2 * systematic_error_fit::max_kept_epochs + 10;
    for (std::size_t k = 0; k < epochs; ++k) {
        const state s = figure_eight(0.1 * static_cast<double>(k));
        fit.add(-s.v * 0.01, s.v, s.R);
    }
    EXPECT_LE(fit.kept_epochs(), systematic_error_fit::max_kept_epochs);
    EXPECT_GE(fit.kept_epochs(), systematic_error_fit::max_kept_epochs / 2);
    const systematic_errors f = fit.solve(true);
    ASSERT_TRUE(f.robust);
    EXPECT_EQ(f.robust_epochs, fit.kept_epochs());
    EXPECT_NEAR(f.time_offset, 0.01, 1e-9);
}

TEST(systematic_error_fit, on_the_course_over_ground_finds_the_forward_and_right_lever_arm_and_leaves_down_to_the_offset) {
    // Heading alone turns the lever arm; down is then the offset's.
    systematic_error_fit fit(true, false);
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 0.02);
    const Eigen::Vector3d dl(-0.37, 0.008, 0.35), b(0.1, -0.2, 0.05);
    for (int k = 0; k < 6000; ++k) {
        const state s = figure_eight(0.1 * k);
        const Eigen::Matrix3d R = body_to_ned(std::atan2(s.v(1), s.v(0)), 0.0, 0.0);
        fit.add(b + R * dl + Eigen::Vector3d(noise(random), noise(random), noise(random)), s.v, R);
    }
    const systematic_errors f = fit.solve(true);
    ASSERT_TRUE(f.solved && f.lever_arm_observable);
    EXPECT_FALSE(f.lever_arm_down_in_model);
    for (int i = 0; i < 2; ++i) EXPECT_LT(std::fabs(f.lever_arm[i] - dl(i)), 3.0 * f.lever_arm_std[i]) << i;
    EXPECT_EQ(f.lever_arm[2], 0.0);
    EXPECT_LT(std::fabs(f.offset[2] - (b(2) + dl(2))), 3.0 * f.offset_std[2]);
}

namespace {

// The figure-eight on level ground, banking by 1° only, at 10 Hz for 600 s with 5 cm of noise, a lever arm
// of dl, and a 60 s outage from 300 s whose error drifts to 1.2 m down and 0.5 m North and back (an error the
// model does not hold). Down is told from the offset by the bank alone: not determined.
systematic_errors outage_drive(const Eigen::Vector3d& dl, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.05);
    systematic_error_fit fit(true);
    for (int k = 0; k < 6000; ++k) {
        const double t = 0.1 * k;
        state s = figure_eight(t);
        s.v(2) = 0.0;
        s.R = body_to_ned(std::atan2(s.v(1), s.v(0)), 0.0, 1.0 * deg * std::sin(2.0 * 2.0 * pi / 120.0 * t));
        Eigen::Vector3d e = s.R * dl + Eigen::Vector3d(noise(random), noise(random), noise(random));
        if (t >= 300.0 && t < 360.0) e += std::sin(pi * (t - 300.0) / 60.0) * Eigen::Vector3d(0.5, 0.0, 1.2);
        fit.add(e, s.v, s.R);
    }
    return fit.solve(true);
}

}  // namespace

TEST(systematic_error_estimator, warns_and_corrects_with_determined_estimates_only) {
    // The straight line: Δl not observable, nothing of it determined; the offset and τ are.
    systematic_errors straight = fit_drive(straight_line, {{0.2, -0.1, 0.3}, 0.0, {0.5, 0.2, 0.0}}, 0.02, 7);
    systematic_error_estimator::mark_determined(straight, 0.005);
    EXPECT_TRUE(straight.time_offset_determined);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(straight.offset_determined[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(straight.lever_arm_determined[i]) << i;
    systematic_error_estimator::results r;
    r.fit = straight;
    EXPECT_TRUE(systematic_error_estimator::warnings(r, 0.005).empty());

    // The outage without a lever arm: its drift leaves down undetermined and nothing to warn of.
    systematic_errors outage = outage_drive(Eigen::Vector3d::Zero(), 5);
    systematic_error_estimator::mark_determined(outage, 0.005);
    ASSERT_TRUE(outage.lever_arm_observable);
    EXPECT_FALSE(outage.lever_arm_determined[2]) << outage.lever_arm_std[2];
    r.fit = outage;
    EXPECT_TRUE(systematic_error_estimator::warnings(r, 0.005).empty());

    // With 0.5 m forward: the warning's correction holds forward and right, not the undetermined down.
    outage = outage_drive(Eigen::Vector3d(0.5, 0.0, 0.0), 5);
    systematic_error_estimator::mark_determined(outage, 0.005);
    ASSERT_TRUE(outage.lever_arm_determined[0] && outage.lever_arm_determined[1]);
    ASSERT_FALSE(outage.lever_arm_determined[2]);
    r.fit = outage;
    const std::vector<std::string> w = systematic_error_estimator::warnings(r, 0.005);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find(fmt::format("A lever_arm of {:.4f} {:.4f} 0.0000 under", -outage.lever_arm[0] + 0.0,
                                    -outage.lever_arm[1] + 0.0)),
              std::string::npos)
        << w[0];
    EXPECT_NE(w[0].find("(down not determined: left at 0)"), std::string::npos) << w[0];

    // τ for information only (a lever arm left out while the heading turned) is never advised.
    r.fit = fit_drive(straight_line, {{0.0, 0.0, 0.0}, 0.030, {0.0, 0.0, 0.0}}, 0.02, 7);
    systematic_error_estimator::mark_determined(r.fit, 0.005);
    ASSERT_EQ(systematic_error_estimator::warnings(r, 0.005).size(), 1u);
    r.time_offset_information_only = true;
    EXPECT_TRUE(systematic_error_estimator::warnings(r, 0.005).empty());
}

TEST(normal_equations, the_robust_scale_is_the_median_over_0_6745_and_huber_weights_cut_at_k) {
    std::vector<double> odd = {5.0, 1.0, 3.0}, even = {4.0, 1.0, 3.0, 2.0}, none;
    EXPECT_DOUBLE_EQ(robust_scale(odd), 3.0 / 0.6745);
    EXPECT_DOUBLE_EQ(robust_scale(even), 2.5 / 0.6745);
    EXPECT_EQ(robust_scale(none), 0.0);
    EXPECT_EQ(huber_weight(0.5, 1.0), 1.0);
    EXPECT_EQ(huber_weight(1.0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(huber_weight(4.0, 1.0), 0.25);
}

namespace {

// The horizontal position (metres) of figure-eights whose centre moves East at 0.5 m/s (so that no
// shift of the time line repeats it), the search's view of a time line.
void feed(whole_second_offset_search& search, bool input, double from, double to, double late, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.3);
    for (double t = from; t < to; t += 0.1) {
        // A late input: its stamp t carries where the vehicle was at t − late.
        const double at = t - late;
        const state s = figure_eight(at);
        if (input)
            search.add_input(t, s.p(0) + noise(random), s.p(1) + 0.5 * at + noise(random));
        else
            search.add_reference(t, s.p(0), s.p(1) + 0.5 * at);
    }
}

}  // namespace

TEST(whole_second_offset_search, finds_the_leap_seconds_and_a_time_zone_and_nothing_in_a_good_drive) {
    const struct {
        double late;
        const char* words;  // what the warning says, or null for none
    } cases[] = {
        {18.0, "the input looks 18 s late: UTC taken for GPS time?"},
        {-18.0, "the input looks 18 s early: UTC taken for GPS time?"},
        {3600.0, "the input looks 1 h late: a time zone?"},
        {37.0, "the input looks 37 s late"},
        {0.0, nullptr},
    };
    for (const auto& c : cases) {
        whole_second_offset_search search;
        // The reference covers two hours; the input the second of them.
        feed(search, false, 0.0, 7200.0, 0.0, 1);
        feed(search, true, 3600.0, 7200.0, c.late, 2);
        const std::optional<whole_second_offset_search::finding> found = search.find();
        systematic_error_estimator::results results;
        results.whole_seconds = found;
        const std::vector<std::string> warnings = systematic_error_estimator::warnings(results, 0.005);
        if (c.words == nullptr) {
            EXPECT_FALSE(found) << found->offset_s;
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_TRUE(found) << c.late;
        EXPECT_EQ(found->offset_s, c.late);
        EXPECT_LT(found->rms_with, 0.5);
        EXPECT_GT(found->rms_without, 2.0 * found->rms_with);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind(c.words, 0), 0u) << warnings[0];
    }
}

TEST(whole_second_offset_search, keeps_at_most_its_bound_of_epochs_however_long_the_drive) {
    whole_second_offset_search search;
    // 300 000 s at 2 Hz: the lines thin to one epoch per 4 s.
    for (int k = 0; k < 600000; ++k) {
        const double t = 0.5 * k;
        search.add_input(t, std::sin(t / 50.0) * 100.0, std::cos(t / 70.0) * 100.0);
        search.add_reference(t, std::sin(t / 50.0) * 100.0, std::cos(t / 70.0) * 100.0);
    }
    EXPECT_LE(search.input_epochs(), whole_second_offset_search::max_epochs);
    EXPECT_GE(search.input_epochs(), whole_second_offset_search::max_epochs / 2);
    EXPECT_LE(search.reference_epochs(), whole_second_offset_search::max_epochs);
    EXPECT_FALSE(search.find());  // the same line: nothing to find, and no offset beats none
}

TEST(systematic_error_estimator, warns_of_a_time_offset_and_a_lever_arm_beyond_their_limits_and_errors) {
    systematic_error_estimator::results r;
    r.fit.solved = true;
    r.fit.epochs = 1000;
    r.fit.time_offset_observable = true;
    r.fit.lever_arm_in_model = r.fit.lever_arm_observable = true;
    r.fit.time_offset_determined = true;
    for (bool& determined : r.fit.lever_arm_determined) determined = true;
    const struct {
        double tau, tau_std, arm, arm_std;
        std::size_t warnings;
    } cases[] = {
        {0.020, 0.001, 0.5, 0.01, 2},   // both clear
        {0.004, 0.0001, 0.04, 0.001, 0},  // significant, but below 5 ms and 5 cm
        {0.020, 0.010, 0.5, 0.2, 0},    // beyond the limits, but within 3 standard errors
        {-0.020, 0.001, -0.5, 0.01, 2},
    };
    for (const auto& c : cases) {
        r.fit.time_offset = c.tau;
        r.fit.time_offset_std = c.tau_std;
        r.fit.lever_arm[1] = c.arm;
        r.fit.lever_arm_std[1] = c.arm_std;
        const std::vector<std::string> w = systematic_error_estimator::warnings(r, 0.005);
        EXPECT_EQ(w.size(), c.warnings) << c.tau;
        if (w.size() == 2) {
            EXPECT_NE(w[0].find(c.tau > 0 ? "20.0 ms late" : "20.0 ms early"), std::string::npos) << w[0];
            EXPECT_NE(w[0].find(fmt::format("time_offset of {:.6f} s", -c.tau)), std::string::npos) << w[0];
        }
    }
}
