#include "trajectory_alignment.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <random>
#include <vector>

#include "angles.h"

namespace {

// A drive-like cloud of 1 000 input positions (tens of metres across, some climb) and the reference
// positions: truth(input) + 1 mm of noise on each axis.
struct pair_set {
    std::vector<Eigen::Vector3d> input;
    std::vector<Eigen::Vector3d> reference;
};

pair_set make_pairs(const similarity_transform& truth, double noise_m, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spread(-40.0, 40.0);
    std::normal_distribution<double> noise(0.0, noise_m);
    pair_set pairs;
    for (int i = 0; i < 1000; ++i) {
        const Eigen::Vector3d p(spread(random), spread(random), 0.2 * spread(random));
        pairs.input.push_back(p);
        pairs.reference.push_back(truth.apply(p) + Eigen::Vector3d(noise(random), noise(random), noise(random)));
    }
    return pairs;
}

double angle_between_deg(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
    similarity_transform difference;
    difference.rotation = a.transpose() * b;
    return difference.rotation_angle_deg();
}

Eigen::Matrix3d about(const Eigen::Vector3d& axis, double angle_deg) {
    return Eigen::AngleAxisd(angles::to_radians(angle_deg), axis.normalized()).toRotationMatrix();
}

}  // namespace

TEST(trajectory_alignment, each_method_recovers_a_random_transform_from_noisy_pairs) {
    std::mt19937 random(33);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const Eigen::Vector3d axis(unit(random), unit(random), unit(random));
    const Eigen::Vector3d offset(1000.0 * unit(random), 1000.0 * unit(random), 50.0 * unit(random));
    const double yaw_deg = 180.0 * unit(random);

    struct recovery_case {
        alignment_method method;
        Eigen::Matrix3d rotation;
        double scale;
    };
    const recovery_case cases[] = {
        {alignment_method::position, Eigen::Matrix3d::Identity(), 1.0},
        {alignment_method::position_yaw, about(Eigen::Vector3d::UnitZ(), yaw_deg), 1.0},
        {alignment_method::se3, about(axis, 137.0 * unit(random)), 1.0},
        {alignment_method::sim3, about(axis, 137.0 * unit(random)), 0.3 + unit(random) * 0.2},
        {alignment_method::sim3, about(-axis, 20.0), 4.7},
    };
    for (const recovery_case& c : cases) {
        SCOPED_TRACE(name_of(c.method));
        similarity_transform truth;
        truth.rotation = c.rotation;
        truth.translation = offset;
        truth.scale = c.scale;
        const pair_set pairs = make_pairs(truth, 0.001, 7);
        alignment_sums sums;
        for (std::size_t i = 0; i < pairs.input.size(); ++i) sums.add(pairs.input[i], pairs.reference[i]);
        const similarity_transform found = sums.solve(c.method);
        EXPECT_LT(angle_between_deg(found.rotation, truth.rotation), 0.01);
        EXPECT_LT((found.translation - truth.translation).norm(), 0.001);
        EXPECT_NEAR(found.scale, truth.scale, 1e-5);
        // The residual is the noise: 1 mm on each of three axes.
        EXPECT_NEAR(sums.rms_error(found), std::sqrt(3.0) * 0.001, 0.0002);
    }
}

TEST(trajectory_alignment, position_yaw_recovers_only_yaw_and_translation_when_roll_and_pitch_are_perturbed) {
    // Truth: heading 40° about Down, pitch 0.5°, roll 1° (R = Rz·Ry·Rx). The 4-degree-of-freedom fit must
    // keep its rotation about the vertical axis and find the heading; the tilt is left in the residual. Over
    // input positions centred on the origin the tilt moves no mean, so the translation is the truth's; the
    // heading it finds differs from the truth's by the tilt's second order (pitch × roll / 2, 0.004°).
    const Eigen::Matrix3d yaw = about(Eigen::Vector3d::UnitZ(), 40.0);
    const Eigen::Matrix3d tilt = about(Eigen::Vector3d::UnitY(), 0.5) * about(Eigen::Vector3d::UnitX(), 1.0);
    similarity_transform truth;
    truth.rotation = yaw * tilt;
    truth.translation = Eigen::Vector3d(12.0, -7.0, 3.0);
    pair_set pairs = make_pairs(truth, 0.001, 11);
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const Eigen::Vector3d& p : pairs.input) mean += p / static_cast<double>(pairs.input.size());
    for (std::size_t i = 0; i < pairs.input.size(); ++i) {
        pairs.input[i] -= mean;
        pairs.reference[i] -= truth.rotation * mean;
    }
    alignment_sums sums;
    for (std::size_t i = 0; i < pairs.input.size(); ++i) sums.add(pairs.input[i], pairs.reference[i]);

    const similarity_transform found = sums.solve(alignment_method::position_yaw);
    EXPECT_DOUBLE_EQ(found.rotation(2, 2), 1.0);
    EXPECT_EQ(found.rotation(0, 2), 0.0);
    EXPECT_EQ(found.rotation(2, 0), 0.0);
    EXPECT_NEAR(angles::to_degrees(std::atan2(found.rotation(1, 0), found.rotation(0, 0))), 40.0, 0.01);
    EXPECT_LT((found.translation - truth.translation).norm(), 0.001);
    EXPECT_DOUBLE_EQ(found.scale, 1.0);
    // The full fit takes the tilt too, so it leaves less.
    EXPECT_LT(sums.rms_error(sums.solve(alignment_method::se3)), 0.1 * sums.rms_error(found));
}

TEST(trajectory_alignment, origin_puts_the_first_pose_on_the_reference_and_none_changes_nothing) {
    similarity_transform truth;
    truth.rotation = about(Eigen::Vector3d(1.0, 2.0, 3.0), 25.0);
    truth.translation = Eigen::Vector3d(5.0, 6.0, -7.0);
    const pair_set pairs = make_pairs(truth, 0.0, 3);
    alignment_sums sums;
    const Eigen::Matrix3d input_attitude = about(Eigen::Vector3d::UnitZ(), 10.0);
    sums.set_first_attitudes(input_attitude, truth.rotation * input_attitude);
    for (std::size_t i = 0; i < pairs.input.size(); ++i) sums.add(pairs.input[i], pairs.reference[i]);

    const similarity_transform found = sums.solve(alignment_method::origin);
    EXPECT_LT(angle_between_deg(found.rotation, truth.rotation), 1e-9);
    EXPECT_LT((found.apply(pairs.input[0]) - pairs.reference[0]).norm(), 1e-9);
    EXPECT_LT(sums.rms_error(found), 1e-9);

    const similarity_transform none = sums.solve(alignment_method::none);
    EXPECT_TRUE(none.rotation.isIdentity(0.0));
    EXPECT_TRUE(none.translation.isZero(0.0));
    // Before any alignment the error is the offset of each pair, computed here directly.
    double sum = 0.0;
    for (std::size_t i = 0; i < pairs.input.size(); ++i) sum += (pairs.reference[i] - pairs.input[i]).squaredNorm();
    EXPECT_NEAR(sums.rms_error(none), std::sqrt(sum / pairs.input.size()), 1e-9);
}

TEST(trajectory_alignment, method_words) {
    for (const char* word : {"none", "origin", "position", "position_yaw", "se3", "sim3"})
        EXPECT_STREQ(name_of(*alignment_method_of(word)), word);
    EXPECT_FALSE(alignment_method_of("SE3"));
    EXPECT_FALSE(alignment_method_of(""));
}
