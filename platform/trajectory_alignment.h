#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <Eigen/Core>

/// How an input trajectory is put onto its reference before it is assessed.
enum class alignment_method {
    none,          ///< as it is
    origin,        ///< the first pair's pose: the input's first position and attitude put on the reference's
    position,      ///< translation only: the mean offset
    position_yaw,  ///< translation and a rotation about the vertical axis (4 degrees of freedom)
    se3,           ///< rotation and translation
    sim3,          ///< rotation, translation and scale
};

/// The method of an option's word (`none`, `origin`, `position`, `position_yaw`, `se3`, `sim3`); none when the
/// word is not one of them.
std::optional<alignment_method> alignment_method_of(std::string_view word);
/// The option's word of a method.
const char* name_of(alignment_method method);

/// p ↦ scale·rotation·p + translation, in the local Cartesian axes of a run (metres).
struct similarity_transform {
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
    double scale = 1.0;

    Eigen::Vector3d apply(const Eigen::Vector3d& p) const { return scale * (rotation * p) + translation; }
    /// The angle of the rotation (degrees, 0 to 180).
    double rotation_angle_deg() const;
};

/// The sums from which the transform that best puts input positions onto their reference positions is
/// solved (Umeyama's least squares): the means, the 3×3 cross-covariance and the variances, accumulated
/// pair by pair in constant memory, with the first pair as the working origin so that large coordinates
/// lose no digits. `vertical_axis` (0, 1 or 2) is the axis the `position_yaw` rotation turns about.
class alignment_sums {
public:
    explicit alignment_sums(int vertical_axis = 2) : vertical_axis_(vertical_axis) {}

    /// Adds one pair: an input position and the reference position at the same time (m).
    void add(const Eigen::Vector3d& input, const Eigen::Vector3d& reference);
    /// The attitudes of the first pair (body to the local axes), for the `origin` method; kept from the
    /// first call only.
    void set_first_attitudes(const Eigen::Matrix3d& input_from_body, const Eigen::Matrix3d& reference_from_body);
    bool has_first_attitudes() const { return first_attitudes_; }

    std::uint64_t count() const { return count_; }

    /// The transform of `method` (identity for `none` or without pairs). `origin` without the first pair's
    /// attitudes takes its translation alone. A `sim3` whose input positions do not spread keeps scale 1.
    similarity_transform solve(alignment_method method) const;

    /// Root mean square of |reference − transform(input)| over the pairs added (m); 0 without pairs.
    double rms_error(const similarity_transform& transform) const;

private:
    int vertical_axis_;
    std::uint64_t count_ = 0;
    Eigen::Vector3d shift_input_ = Eigen::Vector3d::Zero();      // the first pair: the working origins
    Eigen::Vector3d shift_reference_ = Eigen::Vector3d::Zero();
    Eigen::Vector3d sum_input_ = Eigen::Vector3d::Zero();        // Σx, Σy about the working origins
    Eigen::Vector3d sum_reference_ = Eigen::Vector3d::Zero();
    Eigen::Matrix3d sum_reference_input_ = Eigen::Matrix3d::Zero();  // Σ y·xᵀ
    double sum_input_squared_ = 0.0;                                 // Σ |x|²
    double sum_reference_squared_ = 0.0;                             // Σ |y|²
    bool first_attitudes_ = false;
    Eigen::Matrix3d first_rotation_ = Eigen::Matrix3d::Identity();  // reference attitude · input attitudeᵀ

    Eigen::Vector3d mean_input() const;
    Eigen::Vector3d mean_reference() const;
    /// Σ (y − ȳ)(x − x̄)ᵀ / n
    Eigen::Matrix3d cross_covariance() const;
    /// Σ |x − x̄|² / n
    double input_variance() const;
};
