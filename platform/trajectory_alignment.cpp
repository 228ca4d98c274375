#include "trajectory_alignment.h"

#include <Eigen/LU>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>

#include "angles.h"

namespace {

struct method_word {
    alignment_method method;
    const char* word;
};

constexpr method_word method_words[] = {
    {alignment_method::none, "none"},         {alignment_method::origin, "origin"},
    {alignment_method::position, "position"}, {alignment_method::position_yaw, "position_yaw"},
    {alignment_method::se3, "se3"},           {alignment_method::sim3, "sim3"},
};

}  // namespace

std::optional<alignment_method> alignment_method_of(std::string_view word) {
    for (const method_word& m : method_words)
        if (word == m.word) return m.method;
    return std::nullopt;
}

const char* name_of(alignment_method method) {
    for (const method_word& m : method_words)
        if (method == m.method) return m.word;
    return "none";
}

double similarity_transform::rotation_angle_deg() const {
    // cos θ = (trace − 1) / 2, held inside [−1, 1] against rounding.
    const double c = std::clamp((rotation.trace() - 1.0) / 2.0, -1.0, 1.0);
    return angles::to_degrees(std::acos(c));
}

void alignment_sums::add(const Eigen::Vector3d& input, const Eigen::Vector3d& reference) {
    if (count_ == 0) {
        shift_input_ = input;
        shift_reference_ = reference;
    }
    const Eigen::Vector3d x = input - shift_input_;
    const Eigen::Vector3d y = reference - shift_reference_;
    ++count_;
    sum_input_ += x;
    sum_reference_ += y;
    sum_reference_input_.noalias() += y * x.transpose();
    sum_input_squared_ += x.squaredNorm();
    sum_reference_squared_ += y.squaredNorm();
}

void alignment_sums::set_first_attitudes(const Eigen::Matrix3d& input_from_body,
                                         const Eigen::Matrix3d& reference_from_body) {
    if (first_attitudes_) return;
    first_rotation_ = reference_from_body * input_from_body.transpose();
    first_attitudes_ = true;
}

Eigen::Vector3d alignment_sums::mean_input() const { return sum_input_ / static_cast<double>(count_); }
Eigen::Vector3d alignment_sums::mean_reference() const { return sum_reference_ / static_cast<double>(count_); }

Eigen::Matrix3d alignment_sums::cross_covariance() const {
    return sum_reference_input_ / static_cast<double>(count_) - mean_reference() * mean_input().transpose();
}

double alignment_sums::input_variance() const {
    return std::max(0.0, sum_input_squared_ / static_cast<double>(count_) - mean_input().squaredNorm());
}

similarity_transform alignment_sums::solve(alignment_method method) const {
    similarity_transform t;
    if (count_ == 0 || method == alignment_method::none) return t;
    // In working coordinates x' = x − x₀, y' = y − y₀: y' = s·R·x' + t' gives t = y₀ + t' − s·R·x₀.
    Eigen::Vector3d t_working = Eigen::Vector3d::Zero();
    switch (method) {
        case alignment_method::none:
            break;
        case alignment_method::origin:
            // The first pair is the working origin of both: its positions coincide after the transform.
            if (first_attitudes_) t.rotation = first_rotation_;
            break;
        case alignment_method::position:
            t_working = mean_reference() - mean_input();
            break;
        case alignment_method::position_yaw: {
            // The rotation about the vertical axis v that maximises trace(Rᵀ·C) over the two horizontal axes
            // (a, b), with (a, b, v) right-handed: R·a = cos θ·a + sin θ·b.
            const int v = vertical_axis_;
            const int a = (v + 1) % 3;
            const int b = (v + 2) % 3;
            const Eigen::Matrix3d C = cross_covariance();
            const double theta = std::atan2(C(b, a) - C(a, b), C(a, a) + C(b, b));
            t.rotation.setIdentity();
            t.rotation(a, a) = std::cos(theta);
            t.rotation(a, b) = -std::sin(theta);
            t.rotation(b, a) = std::sin(theta);
            t.rotation(b, b) = std::cos(theta);
            t_working = mean_reference() - t.rotation * mean_input();
            break;
        }
        case alignment_method::se3:
        case alignment_method::sim3: {
            const Eigen::Matrix3d C = cross_covariance();
            const Eigen::JacobiSVD<Eigen::Matrix3d> svd(C, Eigen::ComputeFullU | Eigen::ComputeFullV);
            // A reflection is never a rotation: the smallest singular direction turns the other way.
            Eigen::Vector3d d = Eigen::Vector3d::Ones();
            if (svd.matrixU().determinant() * svd.matrixV().determinant() < 0.0) d(2) = -1.0;
            t.rotation = svd.matrixU() * d.asDiagonal() * svd.matrixV().transpose();
            const double variance = input_variance();
            if (method == alignment_method::sim3 && variance > 0.0)
                t.scale = svd.singularValues().dot(d) / variance;
            t_working = mean_reference() - t.scale * (t.rotation * mean_input());
            break;
        }
    }
    t.translation = shift_reference_ + t_working - t.scale * (t.rotation * shift_input_);
    return t;
}

double alignment_sums::rms_error(const similarity_transform& transform) const {
    if (count_ == 0) return 0.0;
    // Σ|y − s·R·x − t|² over the working coordinates, with u = t + s·R·x₀ − y₀ the working translation:
    // Σ|y'|² − 2 tr(Σ y'·x'ᵀ · (s·R)ᵀ) + s²Σ|x'|² − 2 u·(Σy' − s·R·Σx') + n|u|².
    const double n = static_cast<double>(count_);
    const Eigen::Matrix3d sR = transform.scale * transform.rotation;
    const Eigen::Vector3d u = transform.translation + sR * shift_input_ - shift_reference_;
    const double sum = sum_reference_squared_ - 2.0 * (sum_reference_input_ * sR.transpose()).trace() +
                       transform.scale * transform.scale * sum_input_squared_ -
                       2.0 * u.dot(sum_reference_ - sR * sum_input_) + n * u.squaredNorm();
    return std::sqrt(std::max(0.0, sum / n));
}
