#include "analysis/drift_analysis.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <Eigen/Geometry>
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "analysis/pathscore_comparer.h"
#include "options/pathscore_options.h"
#include "output/drift_summary.h"
#include "plan/run_plan.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;

length_list lengths(std::initializer_list<double> values) {
    length_list list;
    for (double v : values) {
        list.values.push_back(v);
        list.texts.push_back(std::to_string(v));
    }
    return list;
}

pathscore_options drift_options(const char* frame, length_list distances, length_list durations, double stride,
                                bool attitude) {
    pathscore_options options;
    options.set_output_CRF(frame);
    options.external_assessment_ON_ = true;
    options.ext_position_stat_ON_ = true;
    options.ext_attitude_stat_ON_ = attitude;
    options.relative_error_.distances = std::move(distances);
    options.relative_error_.durations = std::move(durations);
    options.relative_error_stride_ = stride;
    options.segments_file_ = "segments.csv";  // read by the driver; here the segments are handed over
    return options;
}

// Nominal interval 0.5 s, threshold 0.25 s: an interval of 1 s is a gap.
data_gap_rule half_second_gaps() { return data_gap_rule::of(2.0, 0.25, 0.5); }

Eigen::Matrix3d rotation(double h, double p, double r) {
    return (Eigen::AngleAxisd(h * deg, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(p * deg, Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(r * deg, Eigen::Vector3d::UnitX()))
        .toRotationMatrix();
}

Eigen::Isometry3d pose(const Eigen::Vector3d& position, const Eigen::Vector3d& hpr) {
    Eigen::Isometry3d T = Eigen::Isometry3d::Identity();
    T.linear() = rotation(hpr.x(), hpr.y(), hpr.z());
    T.translation() = position;
    return T;
}

// One drawn epoch of both trajectories, on NED metres (or latitude, longitude, height).
struct drawn {
    double time;
    Eigen::Vector3d input, reference;        // positions
    Eigen::Vector3d input_hpr, reference_hpr;  // deg
    bool compared = true;                    // false: a reference hole here
};

tPVA_epoch epoch_of(double time, const Eigen::Vector3d& position, const Eigen::Vector3d& hpr) {
    tPVA_epoch e;
    e.time = time;
    for (int i = 0; i < 3; ++i) {
        e.pos[i] = position[i];
        e.att[i] = hpr[i];
    }
    return e;
}

// Feeds the drawn epochs through the comparer into the analysis, as the processor does.
void feed(const std::vector<drawn>& epochs, const run_plan& plan, drift_analysis& drift) {
    pathscore_comparer comparer;
    comparer.initialize(plan);
    drift.begin_comparison(half_second_gaps());
    tPVA_epoch result;
    for (const drawn& d : epochs) {
        const tPVA_epoch E = epoch_of(d.time, d.input, d.input_hpr);
        const tPVA_epoch R = epoch_of(d.time, d.reference, d.reference_hpr);
        if (d.compared)
            drift.compared(comparer.compare(E, R, R, result));
        else
            drift.not_compared(E);
    }
    drift.finish();
}

// The exact sample of rank p % among sorted samples.
double exact_percentile(const std::vector<double>& sorted, double p) {
    return sorted[quantile_sketch::rank_of(p, sorted.size()) - 1];
}

void expect_distribution(const quantile_sketch& sketch, std::vector<double> expected, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(sketch.count(), expected.size());
    if (expected.empty()) return;
    std::sort(expected.begin(), expected.end());
    double sum = 0.0;
    for (double v : expected) sum += v;
    EXPECT_NEAR(sketch.max(), expected.back(), 1e-9 * (1.0 + expected.back()));
    EXPECT_NEAR(sketch.mean(), sum / expected.size(), 1e-9 * (1.0 + std::fabs(sum)));
    for (double p : {50.0, 68.0, 95.0, 99.0}) {
        const double exact = exact_percentile(expected, p);
        EXPECT_NEAR(sketch.percentile(p), exact, 1e-3 * exact + 1e-9) << "p" << p;
    }
}

// A drive at 2 Hz: the reference wanders at 1 to 8 m a step, the input's error walks, both attitudes are drawn
// anywhere. Epoch 100 lies in a hole of the reference; epoch 170 is missing (a data gap).
std::vector<drawn> drawn_drive(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> step(-6.0, 6.0), error_step(-0.3, 0.3), angle(-180.0, 180.0),
        pitch(-70.0, 70.0), small(-2.0, 2.0);
    std::vector<drawn> epochs;
    Eigen::Vector3d q(100.0, -50.0, 3.0), error(0.2, -0.1, 0.05);
    for (int k = 0; k < 240; ++k) {
        q += Eigen::Vector3d(step(random) + 3.0, step(random), 0.2 * step(random));
        error += Eigen::Vector3d(error_step(random), error_step(random), error_step(random));
        drawn d;
        d.time = 1000.0 + 0.5 * k;
        d.reference = q;
        d.input = q + error;
        d.reference_hpr = Eigen::Vector3d(angle(random), pitch(random), angle(random));
        d.input_hpr = d.reference_hpr + Eigen::Vector3d(small(random), small(random), small(random));
        d.compared = k != 100;
        if (k != 170) epochs.push_back(d);
    }
    return epochs;
}

struct brute_force {
    std::uint64_t pairs = 0, dropped = 0;
    std::vector<double> horizontal, vertical, spatial, percent, translation, rotation;
};

// Every pair by its definition, over the runs of compared epochs between holes and gaps.
brute_force pairs_of(const std::vector<drawn>& epochs, double length, bool by_distance, double stride) {
    brute_force b;
    std::vector<std::vector<const drawn*>> runs(1);
    for (std::size_t k = 0; k < epochs.size(); ++k) {
        const bool gap = k > 0 && epochs[k].time - epochs[k - 1].time > 0.75;
        if (!epochs[k].compared || gap) runs.emplace_back();
        if (epochs[k].compared) runs.back().push_back(&epochs[k]);
    }
    for (const std::vector<const drawn*>& run : runs) {
        double last_start = -1e300;
        for (std::size_t i = 0; i < run.size(); ++i) {
            if (stride > 0.0 && run[i]->time - last_start < stride - 1e-9) continue;
            last_start = run[i]->time;
            double path = 0.0;
            std::size_t j = i + 1;
            for (; j < run.size(); ++j) {
                path += (run[j]->reference - run[j - 1]->reference).norm();
                if (by_distance ? path >= length : run[j]->time >= run[i]->time + length) break;
            }
            if (j == run.size()) {
                ++b.dropped;
                continue;
            }
            const drawn& I = *run[i];
            const drawn& J = *run[j];
            const Eigen::Vector3d r = (J.input - I.input) - (J.reference - I.reference);
            ++b.pairs;
            b.horizontal.push_back(std::hypot(r.x(), r.y()));
            b.vertical.push_back(std::fabs(r.z()));
            b.spatial.push_back(r.norm());
            b.percent.push_back(100.0 * r.norm() / (by_distance ? length : path));
            const Eigen::Isometry3d E = (pose(I.reference, I.reference_hpr).inverse() * pose(J.reference, J.reference_hpr)).inverse() *
                                        (pose(I.input, I.input_hpr).inverse() * pose(J.input, J.input_hpr));
            b.translation.push_back(E.translation().norm());
            b.rotation.push_back(Eigen::AngleAxisd(E.linear()).angle() / deg);
        }
    }
    return b;
}

void expect_pairs(const drift_analysis::pair_statistics& s, const brute_force& b, bool pose) {
    SCOPED_TRACE("length " + s.key);
    EXPECT_GT(b.pairs, 0u);
    EXPECT_EQ(s.pairs, b.pairs);
    EXPECT_EQ(s.dropped, b.dropped);
    EXPECT_EQ(s.thinned, 0u);
    expect_distribution(s.horizontal, b.horizontal, "horizontal");
    expect_distribution(s.vertical, b.vertical, "vertical");
    expect_distribution(s.spatial, b.spatial, "3d");
    expect_distribution(s.percent, b.percent, "percent");
    if (pose) {
        expect_distribution(s.pose_translation, b.translation, "pose translation");
        expect_distribution(s.pose_rotation, b.rotation, "pose rotation");
    }
}

TEST(drift_analysis_test, pairs_and_errors_match_every_pair_computed_by_brute_force) {
    const std::vector<drawn> epochs = drawn_drive(31);
    for (const double stride : {0.0, 1.5}) {
        SCOPED_TRACE("stride " + std::to_string(stride));
        const run_plan plan(drift_options("NED_NED_HPR", lengths({10.0, 25.0, 60.0}), lengths({1.0, 5.0, 20.0}), stride, true));
        ASSERT_TRUE(plan.drift().relative && plan.drift().pose);
        drift_analysis drift(plan, {});
        feed(epochs, plan, drift);
        for (const drift_analysis::pair_statistics& s : drift.by_distance())
            expect_pairs(s, pairs_of(epochs, s.length, true, stride), true);
        for (const drift_analysis::pair_statistics& s : drift.by_time())
            expect_pairs(s, pairs_of(epochs, s.length, false, stride), true);
        // The averages over every pair of every distance, as the summary ships them.
        double percent = 0.0, translation_percent = 0.0, rotation_per_metre = 0.0;
        std::size_t n = 0;
        for (const double length : {10.0, 25.0, 60.0}) {
            const brute_force b = pairs_of(epochs, length, true, stride);
            for (std::size_t k = 0; k < b.pairs; ++k) {
                percent += b.percent[k];
                translation_percent += 100.0 * b.translation[k] / length;
                rotation_per_metre += b.rotation[k] / length;
                ++n;
            }
        }
        nlohmann::json summary;
        drift_summary::add(summary, drift);
        const nlohmann::json& averages = summary["relative_error"]["averages"];
        EXPECT_NEAR(averages["position_percent"].get<double>(), percent / n, 1e-9);
        EXPECT_NEAR(averages["pose_translation_percent"].get<double>(), translation_percent / n, 1e-9);
        EXPECT_NEAR(averages["pose_rotation_deg_per_m"].get<double>(), rotation_per_metre / n, 1e-9);
        EXPECT_EQ(averages.size(), 3u);
        // The relative pose error is not the relative position error: here they differ.
        EXPECT_GT(std::fabs(translation_percent - percent) / n, 0.1);
        const std::string text = drift_summary::text(summary);
        EXPECT_NE(text.find("Relative pose error, mean over every pair of every distance: translation "),
                  std::string::npos) << text;
        EXPECT_NE(text.find("Relative position error, mean over every pair of every distance: "), std::string::npos);
    }
}

// The odometry benchmark's evaluation as its development kit writes it, on 4×4 poses: distances along the
// ground truth, a start every 10th pose, the end the first pose whose distance from the start exceeds the
// length, the error inv(Δ_estimate)·Δ_truth, averages of t/L and of the angle/L over every (start, length).
struct benchmark_averages {
    double translation_percent = 0.0, rotation_deg_per_m = 0.0;
    std::size_t pairs = 0;
};
benchmark_averages benchmark_of(const std::vector<Eigen::Matrix4d>& truth, const std::vector<Eigen::Matrix4d>& estimate) {
    std::vector<double> dist(truth.size(), 0.0);
    for (std::size_t k = 1; k < truth.size(); ++k)
        dist[k] = dist[k - 1] + (truth[k].block<3, 1>(0, 3) - truth[k - 1].block<3, 1>(0, 3)).norm();
    benchmark_averages b;
    double t_sum = 0.0, r_sum = 0.0;
    for (std::size_t first = 0; first < truth.size(); first += 10)
        for (const double len : {100.0, 200.0, 300.0, 400.0, 500.0, 600.0, 700.0, 800.0}) {
            std::size_t last = first;
            while (last < truth.size() && !(dist[last] > dist[first] + len)) ++last;
            if (last == truth.size()) continue;
            const Eigen::Matrix4d delta_truth = truth[first].inverse() * truth[last];
            const Eigen::Matrix4d delta_estimate = estimate[first].inverse() * estimate[last];
            const Eigen::Matrix4d error = delta_estimate.inverse() * delta_truth;
            const double d = 0.5 * (error.block<3, 3>(0, 0).trace() - 1.0);
            t_sum += error.block<3, 1>(0, 3).norm() / len;
            r_sum += std::acos(std::max(std::min(d, 1.0), -1.0)) / len;
            ++b.pairs;
        }
    b.translation_percent = 100.0 * t_sum / b.pairs;
    b.rotation_deg_per_m = r_sum / deg / b.pairs;
    return b;
}

TEST(drift_analysis_test, the_kitti_preset_gives_the_odometry_benchmark_s_averages) {
    // 1500 poses about 1.2 m apart, turning; the estimate drifts in position and heading. A 10 s jump of the
    // time stamps after pose 700 is a data gap, which the preset pairs across (the benchmark knows no time).
    std::mt19937 random(17);
    std::uniform_real_distribution<double> turn(-3.0, 3.0), noise(-0.02, 0.02), small(-0.3, 0.3);
    std::vector<drawn> epochs;
    std::vector<Eigen::Matrix4d> truth, estimate;
    Eigen::Vector3d q(0.0, 0.0, 0.0), error(0.0, 0.0, 0.0), attitude_error(0.0, 0.0, 0.0);
    double heading = 30.0;
    for (int k = 0; k < 1500; ++k) {
        heading += turn(random);
        q += Eigen::Vector3d(1.2 * std::cos(heading * deg), 1.2 * std::sin(heading * deg), 0.05 * turn(random));
        error += Eigen::Vector3d(noise(random), noise(random), noise(random));
        attitude_error += Eigen::Vector3d(0.01 + 0.1 * small(random), small(random), small(random));
        drawn d;
        d.time = 0.5 * k + (k > 700 ? 10.0 : 0.0);
        d.reference = q;
        d.input = q + error;
        d.reference_hpr = Eigen::Vector3d(heading, 2.0 * std::sin(0.01 * k), 1.0 * std::cos(0.02 * k));
        d.input_hpr = d.reference_hpr + attitude_error;
        epochs.push_back(d);
        truth.push_back(pose(d.reference, d.reference_hpr).matrix());
        estimate.push_back(pose(d.input, d.input_hpr).matrix());
    }
    pathscore_options options = drift_options("NED_NED_HPR", lengths({}), lengths({}), 0.0, true);
    options.relative_error_.preset = relative_error_preset::kitti;
    for (const double metres : {100.0, 200.0, 300.0, 400.0, 500.0, 600.0, 700.0, 800.0})
        options.relative_error_.distances.values.push_back(metres);
    options.relative_error_.distances.texts = lengths({100, 200, 300, 400, 500, 600, 700, 800}).texts;
    const run_plan plan(options);
    drift_analysis drift(plan, {});
    feed(epochs, plan, drift);

    const benchmark_averages expected = benchmark_of(truth, estimate);
    std::uint64_t pairs = 0;
    for (const drift_analysis::pair_statistics& s : drift.by_distance()) pairs += s.pairs;
    EXPECT_EQ(pairs, expected.pairs);
    EXPECT_GT(expected.pairs, 700u);
    nlohmann::json summary;
    drift_summary::add(summary, drift);
    const nlohmann::json& averages = summary["relative_error"]["averages"];
    EXPECT_NEAR(averages["pose_translation_percent"].get<double>(), expected.translation_percent,
                1e-6 * expected.translation_percent);
    EXPECT_NEAR(averages["pose_rotation_deg_per_m"].get<double>(), expected.rotation_deg_per_m,
                1e-6 * expected.rotation_deg_per_m);
}

TEST(drift_analysis_test, no_pair_bridges_a_hole_or_a_gap) {
    // A drive too short between its hole and its gap for any 60 s pair: all starts of the middle are dropped.
    const std::vector<drawn> epochs = drawn_drive(7);
    const run_plan plan(drift_options("NED_NED_HPR", lengths({}), lengths({40.0}), 0.0, false));
    drift_analysis drift(plan, {});
    feed(epochs, plan, drift);
    // Runs of 100 (0 .. 49.5 s), 69 (50.5 .. 84.5 s) and 69 (85.5 .. 119.5 s) epochs: 40 s pairs start only in
    // the first 20 epochs of the first run... and in none of the others (34 s each).
    EXPECT_EQ(drift.by_time()[0].pairs, 20u);
    EXPECT_EQ(drift.by_time()[0].dropped, 80u + 69u + 69u);
}

TEST(drift_analysis_test, an_error_growing_by_one_metre_per_hundred_metres_of_path_is_one_percent_at_every_length) {
    // 5 m/s North at 10 Hz (steps of exactly 0.5 m); the error grows East by 1 m per 100 m of path.
    const run_plan plan(drift_options("NED_NED_HPR", lengths({100.0, 200.0, 400.0, 800.0}), lengths({}), 0.0, false));
    drift_analysis drift(plan, {});
    std::vector<drawn> epochs;
    for (int k = 0; k < 3000; ++k) {
        drawn d;
        d.time = 0.1 * k;
        d.reference = Eigen::Vector3d(0.5 * k, 20.0, -2.0);
        d.input = d.reference + Eigen::Vector3d(0.0, 0.01 * 0.5 * k, 0.0);
        d.input_hpr = d.reference_hpr = Eigen::Vector3d::Zero();
        epochs.push_back(d);
    }
    pathscore_comparer comparer;
    comparer.initialize(plan);
    drift.begin_comparison(data_gap_rule::of(10.0, 0.05, 0.1));
    tPVA_epoch result;
    for (const drawn& d : epochs)
        drift.compared(comparer.compare(epoch_of(d.time, d.input, d.input_hpr),
                                        epoch_of(d.time, d.reference, d.reference_hpr),
                                        epoch_of(d.time, d.reference, d.reference_hpr), result));
    drift.finish();
    for (const drift_analysis::pair_statistics& s : drift.by_distance()) {
        SCOPED_TRACE(s.key);
        // A pair starts at every epoch that has the length's path still ahead of it.
        EXPECT_EQ(s.pairs, 3000u - static_cast<std::uint64_t>(s.length / 0.5));
        EXPECT_NEAR(s.percent.max(), 1.0, 1e-9);
        EXPECT_NEAR(s.percent.min(), 1.0, 1e-9);
        EXPECT_NEAR(s.percent.percentile(50.0), 1.0, 1e-3);
        EXPECT_NEAR(s.horizontal.max(), s.length / 100.0, 1e-9);
        EXPECT_NEAR(s.vertical.max(), 0.0, 1e-9);
    }
    EXPECT_NEAR(*drift.mean_errors().position_percent, 1.0, 1e-9);
    EXPECT_FALSE(drift.mean_errors().pose_translation_percent) << "no attitudes, no relative pose error";
}

TEST(drift_analysis_test, latitude_longitude_output_takes_north_east_down_at_the_start) {
    // The same drive in latitude, longitude, height: r on the start's local axes equals r of a local
    // Cartesian frame at the start (GeographicLib's LocalCartesian), computed here for each pair.
    const std::vector<drawn> local = drawn_drive(11);
    const GeographicLib::LocalCartesian origin(48.0, 11.0, 500.0);
    std::vector<drawn> epochs = local;
    for (drawn& d : epochs) {
        for (Eigen::Vector3d* p : {&d.input, &d.reference}) {
            double lat = 0.0, lon = 0.0, h = 0.0;
            origin.Reverse((*p)[1], (*p)[0], -(*p)[2], lat, lon, h);
            *p = Eigen::Vector3d(lat, lon, h);
        }
    }
    const run_plan plan(drift_options("LPH_ENU_HPR", lengths({25.0}), lengths({}), 0.0, false));
    ASSERT_TRUE(plan.drift().geodetic);
    drift_analysis drift(plan, {});
    feed(epochs, plan, drift);
    // Brute force: each pair's r on the axes of a LocalCartesian frame at the start's reference position.
    std::vector<double> horizontal, vertical;
    std::vector<std::vector<const drawn*>> runs(1);
    for (std::size_t k = 0; k < epochs.size(); ++k) {
        if (!epochs[k].compared || (k > 0 && epochs[k].time - epochs[k - 1].time > 0.75)) runs.emplace_back();
        if (epochs[k].compared) runs.back().push_back(&epochs[k]);
    }
    const auto ecef = [](const Eigen::Vector3d& llh) {
        Eigen::Vector3d x;
        GeographicLib::Geocentric::WGS84().Forward(llh[0], llh[1], llh[2], x[0], x[1], x[2]);
        return x;
    };
    for (const auto& run : runs)
        for (std::size_t i = 0; i < run.size(); ++i) {
            double path = 0.0;
            std::size_t j = i + 1;
            for (; j < run.size(); ++j) {
                path += (ecef(run[j]->reference) - ecef(run[j - 1]->reference)).norm();
                if (path >= 25.0) break;
            }
            if (j == run.size()) continue;
            const GeographicLib::LocalCartesian at(run[i]->reference[0], run[i]->reference[1], run[i]->reference[2]);
            const auto enu = [&at](const Eigen::Vector3d& llh) {
                Eigen::Vector3d x;
                at.Forward(llh[0], llh[1], llh[2], x[0], x[1], x[2]);
                return x;
            };
            const Eigen::Vector3d r =
                (enu(run[j]->input) - enu(run[i]->input)) - (enu(run[j]->reference) - enu(run[i]->reference));
            horizontal.push_back(std::hypot(r.x(), r.y()));
            vertical.push_back(std::fabs(r.z()));
        }
    expect_distribution(drift.by_distance()[0].horizontal, horizontal, "horizontal");
    expect_distribution(drift.by_distance()[0].vertical, vertical, "vertical");
}

TEST(drift_analysis_test, segments_with_overlaps_count_each_epoch_once_per_label) {
    const std::vector<drawn> epochs = drawn_drive(5);
    const run_plan plan(drift_options("NED_NED_HPR", lengths({}), lengths({}), 0.0, false));
    ASSERT_TRUE(plan.drift().segments && !plan.drift().relative);
    std::vector<labelled_segment> segments = {{1005.0, 1075.0, "outage", 2},
                                              {1030.0, 1060.0, "outage", 3},  // inside the first
                                              {1045.0, 1055.0, "urban", 4},   // holds the hole at 1050 s
                                              {2000.0, 2010.0, "tunnel", 5}};  // after the data
    drift_analysis drift(plan, segments);
    feed(epochs, plan, drift);

    ASSERT_EQ(drift.segments().size(), 4u);
    for (std::size_t s = 0; s < 3; ++s) {
        const drift_analysis::segment_result& r = drift.segments()[s];
        SCOPED_TRACE(r.segment.label + " " + std::to_string(r.segment.start_s));
        std::vector<const drawn*> inside;
        for (const drawn& d : epochs)
            if (d.compared && d.time >= r.segment.start_s && d.time <= r.segment.end_s) inside.push_back(&d);
        ASSERT_EQ(r.compared, inside.size());
        const auto h = [](const drawn& d) { return std::hypot(d.input.x() - d.reference.x(), d.input.y() - d.reference.y()); };
        const auto v = [](const drawn& d) { return std::fabs(d.input.z() - d.reference.z()); };
        double h_max = 0.0, v_max = 0.0;
        for (const drawn* d : inside) h_max = std::max(h_max, h(*d)), v_max = std::max(v_max, v(*d));
        EXPECT_NEAR(r.horizontal_first, h(*inside.front()), 1e-9);
        EXPECT_NEAR(r.horizontal_max, h_max, 1e-9);
        EXPECT_NEAR(r.vertical_max, v_max, 1e-9);
        EXPECT_NEAR(r.horizontal_final, h(*inside.back()), 1e-9);
        EXPECT_NEAR(r.vertical_final, v(*inside.back()), 1e-9);
        // The growth: the change of the error since the first compared epoch, at the first epoch at or after
        // 10, 30, 60 s, and at the end.
        const auto growth = [&](const drawn& j) {
            const Eigen::Vector3d change = (j.input - j.reference) - (inside.front()->input - inside.front()->reference);
            return std::make_pair(std::hypot(change.x(), change.y()), std::fabs(change.z()));
        };
        for (int k = 0; k < 3; ++k) {
            const auto j = std::find_if(inside.begin(), inside.end(), [&](const drawn* d) {
                return d->time >= inside.front()->time + drift_analysis::growth_times_s[k];
            });
            ASSERT_EQ(r.after[k].has_value(), j != inside.end()) << k;
            if (j == inside.end()) continue;
            EXPECT_NEAR(r.after[k]->horizontal, growth(**j).first, 1e-9);
            EXPECT_NEAR(r.after[k]->vertical, growth(**j).second, 1e-9);
        }
        EXPECT_NEAR(r.at_end->horizontal, growth(*inside.back()).first, 1e-9);
    }
    EXPECT_EQ(drift.segments()[3].compared, 0u);
    EXPECT_FALSE(drift.segments()[3].at_end.has_value());

    // By label: the union of the overlapping segments, each epoch once.
    ASSERT_EQ(drift.labels().size(), 3u);
    std::vector<double> outage;
    for (const drawn& d : epochs)
        if (d.compared && d.time >= 1005.0 && d.time <= 1075.0)
            outage.push_back(std::hypot(d.input.x() - d.reference.x(), d.input.y() - d.reference.y()));
    expect_distribution(drift.labels()[0].horizontal, outage, "outage");
    EXPECT_EQ(drift.labels()[1].horizontal.count(), 20u);  // 1045 .. 1055 s at 2 Hz, less the hole
    EXPECT_EQ(drift.labels()[2].horizontal.count(), 0u);
}

TEST(drift_analysis_test, standing_still_keeps_the_open_starts_bounded_and_evenly_thinned) {
    // Hours without moving: no 100 m pair can close; the open starts stay at the cap, and when the drive
    // moves on the starts kept still form pairs. Every start is paired, dropped or thinned out.
    const run_plan plan(drift_options("NED_NED_HPR", lengths({100.0}), lengths({}), 0.0, false));
    drift_analysis drift(plan, {});
    pathscore_comparer comparer;
    comparer.initialize(plan);
    drift.begin_comparison(data_gap_rule::of(10.0, 0.05, 0.1));
    tPVA_epoch result;
    const int still = 100000, moving = 400;
    for (int k = 0; k < still + moving; ++k) {
        const double north = k < still ? 0.0 : 1.0 * (k - still);
        const Eigen::Vector3d q(north, 0.0, 0.0), p(north, 0.3, 0.0);
        drift.compared(comparer.compare(epoch_of(0.1 * k, p, Eigen::Vector3d::Zero()),
                                        epoch_of(0.1 * k, q, Eigen::Vector3d::Zero()),
                                        epoch_of(0.1 * k, q, Eigen::Vector3d::Zero()), result));
    }
    drift.finish();
    const drift_analysis::pair_statistics& s = drift.by_distance()[0];
    EXPECT_GT(s.thinned, 0u);
    EXPECT_EQ(drift.thinned(), s.thinned);
    EXPECT_EQ(s.pairs + s.dropped + s.thinned, static_cast<std::uint64_t>(still + moving));
    // The starts that stood still and were kept: at most the cap; plus the moving ones.
    EXPECT_LE(s.pairs, drift_analysis::open_starts_cap + moving);
    EXPECT_GT(s.pairs, drift_analysis::open_starts_cap / 4);
    EXPECT_NEAR(s.horizontal.max(), 0.0, 1e-12);
}

}  // namespace
