#include "analysis/pathscore_comparer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "angles.h"
#include "contract.h"
#include "matrix.h"
#include "plan/run_plan.h"
#include "quantiles.h"
#include "wgs84.h"

namespace {


template <int N>
using fixed_matrix = Eigen::Matrix<double, N, N>;

// The matrix algebra of a comparison runs on fixed-size copies of the n×n blocks, so that it stays on the
// stack, through the matrix layer's operations (positive_definite_factor, invert_lower_triangular,
// invert_symmetric): a failed factorisation or inversion leaves its output as it was.

// The dominant eigenvalue of the matrix layer (dominant_eigenvalue); none when it has none.
template <int N>
std::optional<double> dominant_eigenvalue_of(const fixed_matrix<N>& K) {
    const double lambda = dominant_eigenvalue(K);
    if (std::isnan(lambda)) return std::nullopt;
    return lambda;
}

// Whether a ratio λ reaches outside (λ > 1); a ratio that could not be computed counts as outside.
bool reaches_outside(const std::optional<double>& lambda) { return !lambda || *lambda > 1.0; }

// The value of λ in the integrity records.
double recorded(const std::optional<double>& lambda) {
    return lambda.value_or(pathscore_comparer::no_eigenvalue_recorded);
}

// Inverse of the Cholesky factor of the containing matrix S (its n×n block), by the positive-definiteness
// decision of the matrix layer. A containing matrix that is not positive definite is not reported: its
// factor stays zero, as a freshly built one, and so does every K built on it.
template <int N>
fixed_matrix<N> inverse_containing_factor(const matrix_base& B) {
    using M = fixed_matrix<N>;
    const M S = B.eigen().template topLeftCorner<N, N>();
    M L_inv = M::Zero();
    positive_definite_factor(S, L_inv);
    invert_lower_triangular(L_inv);
    return L_inv;
}

template <int N>
std::optional<double> dominant_eigenvalue_ratio_by(const matrix_base& A, const fixed_matrix<N>& L_inv) {
    const fixed_matrix<N> A_n = A.eigen().template topLeftCorner<N, N>();
    const fixed_matrix<N> K = L_inv * A_n * L_inv.transpose();
    return dominant_eigenvalue_of<N>(K);
}

template <int N>
std::optional<double> dominant_eigenvalue_ratio_of(const matrix_base& A, const matrix_base& B) {
    return dominant_eigenvalue_ratio_by<N>(A, inverse_containing_factor<N>(B));
}

// Relative size below which a pivot of S − A is within rounding of zero.
constexpr double pivot_tolerance = 1e-9;

enum class containment { inside, outside, undecided };

// Whether the diagonal matrix diag(a) lies inside S, decided without eigenvalues where the answer is
// clear. λ = dominant_eigenvalue_ratio(diag(a), S, 3) is at most 1 exactly when S − diag(a) is positive
// semi-definite; its Cholesky pivots, all clearly above zero or one clearly below, settle it. A pivot
// within rounding of zero, or a value that is not a number, leaves it to the eigenvalues.
containment diagonal_containment(const double (&a)[3], const Eigen::Matrix3d& S) {
    const double scale = std::max({std::fabs(S(0, 0)), std::fabs(S(1, 1)), std::fabs(S(2, 2)),
                                   std::fabs(a[0]), std::fabs(a[1]), std::fabs(a[2])});
    const double tolerance = pivot_tolerance * scale;
    const auto classify = [tolerance](double pivot) {
        if (pivot > tolerance) return containment::inside;
        if (pivot < -tolerance) return containment::outside;
        return containment::undecided;
    };

    // Pivots of the LDLᵀ factorisation of M = S − diag(a), from its lower triangle.
    const double m11 = S(0, 0) - a[0];
    const double m21 = S(1, 0);
    const double m31 = S(2, 0);
    const double m22 = S(1, 1) - a[1];
    const double m32 = S(2, 1);
    const double m33 = S(2, 2) - a[2];

    const double p1 = m11;
    const containment first = classify(p1);
    if (first != containment::inside) return first;
    const double l21 = m21 / p1;
    const double l31 = m31 / p1;
    const double p2 = m22 - l21 * m21;
    const containment second = classify(p2);
    if (second != containment::inside) return second;
    const double m32_reduced = m32 - l21 * m31;
    const double p3 = m33 - l31 * m31 - m32_reduced * m32_reduced / p2;
    return classify(p3);
}

// λ > 1 for λ = dominant_eigenvalue_ratio(diag(a), S, 3): diag(a) reaches outside S, a positive definite
// matrix whose factor L (S = L·Lᵀ) its positive-definiteness decision gave.
bool diagonal_exceeds(const double (&a)[3], const Eigen::Matrix3d& S, const Eigen::Matrix3d& L) {
    switch (diagonal_containment(a, S)) {
        case containment::inside:
            return false;
        case containment::outside:
            return true;
        case containment::undecided:
            break;
    }
    const Eigen::Matrix3d A = Eigen::Vector3d(a[0], a[1], a[2]).asDiagonal();
    Eigen::Matrix3d L_inv = L;
    invert_lower_triangular(L_inv);
    return reaches_outside(dominant_eigenvalue_of<3>(L_inv * A * L_inv.transpose()));
}

template <int N>
std::optional<double> dominant_eigenvalue_block(const matrix_base& K) {
    const fixed_matrix<N> K_n = K.eigen().template topLeftCorner<N, N>();
    return dominant_eigenvalue_of<N>(K_n);
}

double norm3(double a, double b, double c) { return std::sqrt(a * a + b * b + c * c); }

}  // namespace

pathscore_comparer::pathscore_comparer() = default;

void pathscore_comparer::initialize(const run_plan& plan) {
    const pathscore_options& options = plan.options();
    initialized_ = true;

    output_frame_ = plan.output_frame();

    position_ON_ = options.ext_position_stat_ON_;
    velocity_ON_ = options.ext_velocity_stat_ON_;
    attitude_ON_ = options.ext_attitude_stat_ON_;
    normalized_H_ON_ = options.normalized_differences_H_ON_;
    normalized_G_ON_ = plan.protection_levels().normalized_G;
    availability_test_ON_ = plan.protection_levels().availability_test;
    position_covariance_ON_ = plan.position_covariance_in_output();
    H_ = options.get_alarm_limit_matrix();
    H_inverse_factor_3_ = inverse_containing_factor<3>(H_);
    H_inverse_factor_2_ = inverse_containing_factor<2>(H_);
    H_positive_definite_ = positive_definite_factor(Eigen::Matrix3d(H_.eigen()), H_factor_);

    // The factors depend only on the integrity risk: computed once per run. A risk out of [0, 1] is left
    // for the first comparison, which then raises the quantile's precondition violation.
    integrity_risk_ = plan.protection_levels().integrity_risk;
    integrity_factors_ready_ = false;
    if (0.0 <= integrity_risk_ && integrity_risk_ <= 1.0) compute_integrity_factors();
}

void pathscore_comparer::compute_integrity_factors() {
    PS_REQUIRE_STATED(0 <= 1.0 - integrity_risk_, "0 <= prob");
    PS_REQUIRE_STATED(1.0 - integrity_risk_ <= 1.0, "prob <= 1.0");
    integrity_factors_ = integrity_factors::of_risk(integrity_risk_);
    integrity_factors_ready_ = true;
}

double pathscore_comparer::integrity_factor(int n) const {
    PS_REQUIRE(initialized_);
    if (integrity_factors_ready_ && 1 <= n && n <= 3) return integrity_factors_.of_axes(n);
    return chi_square_quantile(1.0 - integrity_risk_, n).value_or(0.0);
}

std::optional<double> pathscore_comparer::chi_square_quantile(double p, int n) {
    PS_REQUIRE_STATED(0 <= p, "0 <= prob");
    PS_REQUIRE_STATED(p <= 1.0, "prob <= 1.0");
    PS_REQUIRE(1 <= n);
    return quantiles::chi_square_bisected(p, n);
}

std::optional<double> pathscore_comparer::dominant_eigenvalue_ratio(const matrix_base& A, const matrix_base& B,
                                                                    int n) {
    PS_REQUIRE(1 <= n && n <= 3);
    PS_REQUIRE(A.rows() >= n && A.cols() >= n && B.rows() >= n && B.cols() >= n);
    switch (n) {
        case 1:
            return dominant_eigenvalue_ratio_of<1>(A, B);
        case 2:
            return dominant_eigenvalue_ratio_of<2>(A, B);
        default:
            return dominant_eigenvalue_ratio_of<3>(A, B);
    }
}

double pathscore_comparer::dominant_eigenvalue_ratio(double a, double b) {
    const double inverse_sqrt_b = 1.0 / std::sqrt(b);
    return a * inverse_sqrt_b * inverse_sqrt_b;
}

std::optional<double> pathscore_comparer::dominant_eigenvalue(const matrix_base& K, int n) {
    PS_REQUIRE(1 <= n && n <= 3);
    PS_REQUIRE(K.rows() >= n && K.cols() >= n);
    switch (n) {
        case 1:
            return dominant_eigenvalue_block<1>(K);
        case 2:
            return dominant_eigenvalue_block<2>(K);
        default:
            return dominant_eigenvalue_block<3>(K);
    }
}

const compared_epoch& pathscore_comparer::compare(const tPVA_epoch& E, const tPVA_epoch& R1,
                                                  const tPVA_epoch& R2, tPVA_epoch& result) {
    PS_REQUIRE(initialized_);
    if (!integrity_factors_ready_) compute_integrity_factors();

    result.time = E.time;
    ++compared_epochs_;

    // Weight of R2 in the linear interpolation at E.time. A repeated reference epoch (R1.time = R2.time)
    // stands for itself: R1's values are used instead of dividing by zero.
    const double span = R2.time - R1.time;
    const double w = span > 0.0 ? (E.time - R1.time) / span : 0.0;

    // Position covariance of E and the protection-level matrices built on it.
    for (int i = 1; i <= 3; ++i) Cov_(i, i) = E.std_pos[i - 1] * E.std_pos[i - 1];
    Cov_(1, 2) = Cov_(2, 1) = E.cor_pos[0] * E.std_pos[0] * E.std_pos[1];
    Cov_(1, 3) = Cov_(3, 1) = E.cor_pos[1] * E.std_pos[0] * E.std_pos[2];
    Cov_(2, 3) = Cov_(3, 2) = E.cor_pos[2] * E.std_pos[1] * E.std_pos[2];
    G3_.eigen() = integrity_factors_.spatial * Cov_.eigen();
    G2_.eigen() = integrity_factors_.horizontal * Cov_.eigen();
    // The epoch's one positive-definiteness decision: its factor serves the protection levels, their
    // containment tests and the NEES. A zero standard deviation, or a correlation of ±1 within rounding,
    // leaves no protection level: it counts as zero.
    covariance_positive_definite_ = positive_definite_factor(Eigen::Matrix3d(Cov_.eigen()), covariance_factor_);
    has_protection_level_ = true;
    if (availability_test_ON_ || normalized_G_ON_) {
        has_protection_level_ =
            covariance_positive_definite_ &&
            protection_levels_of(Cov_.eigen(), covariance_factor_, integrity_factors_, protection_levels_);
        if (!has_protection_level_) ++no_protection_level_epochs_;
    }

    // Every per-epoch vector starts from zero, so a block that does not run contributes zeros.
    d_.eigen().setZero();
    n_H_.eigen().setZero();
    n_G_.eigen().setZero();
    distances_.eigen().setZero();
    eigenvalues_.eigen().setZero();
    distance_H_ = 0.0;
    distance_G_ = 0.0;

    if (position_ON_) compare_position(E, R1, R2, w, result);

    // Dx (metres) goes to the integrity records; the containment tests compare squared errors with G and
    // H, which are in square metres (k·Cov and the alarm limits squared).
    Dx_.eigen().setZero();
    for (int i = 1; i <= 3; ++i) {
        Dx_(i, i) = std::fabs(d_(i));
    }

    if (availability_test_ON_) assess_integrity();
    if (velocity_ON_) compare_velocity(E, R1, R2, w, result);
    if (attitude_ON_) compare_attitude(E, R1, R2, w, result);
    accumulate_accuracy(E, result);

    record_found(E, result);
    return found_;
}

void pathscore_comparer::record_found(const tPVA_epoch& E, const tPVA_epoch& result) {
    compared_epoch& f = found_;
    f.input = &E;
    f.differences = &result;
    f.has_normalized_H = normalized_H_ON_;
    f.has_normalized_G = normalized_G_ON_ && has_protection_level_;
    f.has_integrity = availability_test_ON_;
    for (int i = 1; i <= 3; ++i) {
        f.distances[i - 1] = distances_(i);
        f.normalized_H[i - 1] = n_H_(i);
        f.normalized_G[i - 1] = n_G_(i);
        f.eigenvalues[i - 1] = eigenvalues_(i);
        f.protection_diagonal[i - 1] = G3_(i, i);
        f.absolute_errors[i - 1] = Dx_(i, i);
    }
    f.normalized_H_distance = distance_H_;
    f.normalized_G_distance = distance_G_;
    f.position_nees = position_nees_;
    f.levels = get_protection_levels();
    f.reference_position =
        position_ON_ && (output_frame_ == frame_code::LPH_ENU_HPR || output_frame_ == frame_code::NED_NED_HPR)
            ? reference_position_
            : nullptr;
    f.reference_attitude = attitude_ON_ ? &reference_attitude_ : nullptr;
}

void pathscore_comparer::compare_position(const tPVA_epoch& E, const tPVA_epoch& R1, const tPVA_epoch& R2,
                                          double w, tPVA_epoch& result) {
    const int n = compared_epochs_;

    if (output_frame_ == frame_code::LPH_ENU_HPR) {
        // Latitude and longitude steps in metres at the input latitude; the height step as it is.
        const double latitude_ref = R1.pos[0] + w * (R2.pos[0] - R1.pos[0]);
        const double longitude_ref = R1.pos[1] + w * angles::longitude_difference(R1.pos[1], R2.pos[1]);
        const double height_ref = R1.pos[2] + w * (R2.pos[2] - R1.pos[2]);
        reference_position_[0] = latitude_ref;
        reference_position_[1] = longitude_ref;
        reference_position_[2] = height_ref;
        // On the ellipsoid at the input's latitude, as the difference records have always been.
        const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(E.pos[0], 0.0);
        d_(1) = metres.latitude * (E.pos[0] - latitude_ref);
        d_(2) = metres.longitude * angles::longitude_difference(longitude_ref, E.pos[1]);
        d_(3) = E.pos[2] - height_ref;
    } else if (output_frame_ == frame_code::NED_NED_HPR) {
        for (int i = 1; i <= 3; ++i) {
            reference_position_[i - 1] = R1.pos[i - 1] + w * (R2.pos[i - 1] - R1.pos[i - 1]);
            d_(i) = E.pos[i - 1] - reference_position_[i - 1];
        }

        if (normalized_H_ON_ || normalized_G_ON_) {
            // By the alarm limits: only the diagonal of H is used.
            for (int i = 1; i <= 3; ++i) n_H_(i) = d_(i) / H_(i, i);
            distance_H_ = norm3(n_H_(1), n_H_(2), n_H_(3));
            for (int i = 1; i <= 3; ++i) normalized_H_difference_[i - 1].add_sample(n_H_(i), n);
            normalized_H_distance_.add_sample(distance_H_, n);

            // By the protection levels: G⁻¹·d, for the epochs that have one.
            if (has_protection_level_) {
                Eigen::Matrix3d G_inv = G3_.eigen();
                invert_symmetric(G_inv);
                const Eigen::Vector3d d = d_.eigen();
                n_G_.eigen() = G_inv * d;
                distance_G_ = norm3(n_G_(1), n_G_(2), n_G_(3));
                const int n_G = ++normalized_G_epochs_;
                for (int i = 1; i <= 3; ++i) normalized_G_difference_[i - 1].add_sample(n_G_(i), n_G);
                normalized_G_distance_.add_sample(distance_G_, n_G);
            }
        }
    }
    finish_position(result);
}

void pathscore_comparer::finish_position(tPVA_epoch& result) {
    const int n = compared_epochs_;
    for (int i = 1; i <= 3; ++i) {
        position_difference_[i - 1].add_sample(d_(i), n);
        result.pos[i - 1] = d_(i);
    }
    distances_(1) = norm3(d_(1), d_(2), d_(3));
    DIST_POS_.add_counted_sample(distances_(1));
}

void pathscore_comparer::assess_integrity() {
    // A ratio ≤ 1 means the first matrix lies inside the second. The containment of the squared errors
    // is only compared with 1, which S − diag(d²) mostly settles without eigenvalues.
    const double squared_errors[3] = {d_(1) * d_(1), d_(2) * d_(2), d_(3) * d_(3)};
    // Without a protection level G counts as zero: inside H, and any error not zero lies outside it.
    const std::optional<double> lambda_GH =
        has_protection_level_ ? dominant_eigenvalue_ratio_by<3>(G3_, H_inverse_factor_3_) : 0.0;
    const bool errors_outside_G =
        has_protection_level_ ? diagonal_exceeds(squared_errors, protection_levels_.G, protection_levels_.G_factor)
                              : (squared_errors[0] > 0.0 || squared_errors[1] > 0.0 || squared_errors[2] > 0.0);
    // An alarm-limit matrix that is not positive definite holds nothing and contains nothing (ratio 0).
    const bool errors_outside_H =
        H_positive_definite_ && diagonal_exceeds(squared_errors, Eigen::Matrix3d(H_.eigen()), H_factor_);

    double loss_of_integrity = 0.0;
    double false_alarm = 0.0;
    double missed_detection = 0.0;
    double normal_operation = 0.0;
    double fault_detection = 0.0;
    if (errors_outside_G) {
        loss_of_integrity = 1.0;
        if (errors_outside_H) {
            if (reaches_outside(lambda_GH))
                fault_detection = 1.0;
            else
                missed_detection = 1.0;
        }
    } else if (!reaches_outside(lambda_GH)) {
        normal_operation = 1.0;
    } else if (errors_outside_H) {
        fault_detection = 1.0;
    } else {
        false_alarm = 1.0;
    }
    loss_of_integrity_.add_counted_sample(loss_of_integrity);
    false_alarm_.add_counted_sample(false_alarm);
    missed_detection_.add_counted_sample(missed_detection);
    normal_operation_.add_counted_sample(normal_operation);
    fault_detection_.add_counted_sample(fault_detection);

    eigenvalues_(1) = recorded(lambda_GH);
    eigenvalues_(2) = recorded(dominant_eigenvalue_ratio_by<2>(G2_, H_inverse_factor_2_));
    eigenvalues_(3) = dominant_eigenvalue_ratio(integrity_factors_.vertical * Cov_(3, 3), H_(3, 3));
}

void pathscore_comparer::compare_velocity(const tPVA_epoch& E, const tPVA_epoch& R1, const tPVA_epoch& R2,
                                          double w, tPVA_epoch& result) {
    const int n = compared_epochs_;
    double dv[3];
    for (int i = 0; i < 3; ++i) {
        dv[i] = E.vel[i] - (R1.vel[i] + w * (R2.vel[i] - R1.vel[i]));
        velocity_difference_[i].add_sample(dv[i], n);
        result.vel[i] = dv[i];
    }
    distances_(2) = norm3(dv[0], dv[1], dv[2]);
    DIST_VEL_.add_counted_sample(distances_(2));
}

void pathscore_comparer::compare_attitude(const tPVA_epoch& E, const tPVA_epoch& R1, const tPVA_epoch& R2,
                                          double w, tPVA_epoch& result) {
    const int n = compared_epochs_;
    const double k = angles::degree;

    // The reference's attitude at E's time.
    reference_attitude_ = reference_attitude_at_.at(R1.att, R2.att, w);

    geodesy_.hpr_to_Lned_r_Bfrd(E.att[0] * k, E.att[1] * k, E.att[2] * k, R_ned_from_body_in_);

    // M = Mrefᵀ·Min: the input body attitude seen from the reference body.
    const Eigen::Matrix3d& M_ref = reference_attitude_;
    const Eigen::Matrix3d M_in = R_ned_from_body_in_.eigen();
    const Eigen::Matrix3d M = M_ref.transpose() * M_in;
    R_ref_from_in_.eigen() = M;

    geodesy_.Lned_r_Bfrd_to_hpr(R_ref_from_in_, hpr_);
    for (int i = 1; i <= 3; ++i) {
        const double difference_deg = angles::to_degrees(hpr_(i));
        attitude_difference_[i - 1].add_sample(difference_deg, n);
        result.att[i - 1] = difference_deg;
    }

    // Rotation angle of M, in degrees.
    geodesy_.logarithm(R_ref_from_in_, v_);
    distances_(3) = angles::to_degrees(std::sqrt(0.5) *
                                       std::sqrt(2.0 * v_(1) * v_(1) + 2.0 * v_(2) * v_(2) + 2.0 * v_(3) * v_(3)));
    DIST_ATT_.add_counted_sample(distances_(3));
}

void pathscore_comparer::accumulate_accuracy(const tPVA_epoch& E, const tPVA_epoch& result) {
    position_nees_ = std::numeric_limits<double>::quiet_NaN();
    if (position_ON_ && (output_frame_ == frame_code::LPH_ENU_HPR || output_frame_ == frame_code::NED_NED_HPR)) {
        const Eigen::Vector3d d = d_.eigen();
        accuracy_.add_position(d);
        // In metres on the axes of d: latitude and longitude deviations are in degrees in LPH_ENU_HPR. The
        // epoch's positive-definiteness decision stands for the rescaled covariance too, with its factor
        // rescaled alike.
        Eigen::Matrix3d covariance_m = Cov_.eigen();
        Eigen::Matrix3d factor_m = covariance_factor_;
        if (output_frame_ == frame_code::LPH_ENU_HPR) {
            const wgs84::metres_per_degree metres = wgs84::metres_per_degree_at(E.pos[0], 0.0);
            const Eigen::Vector3d metres_per_unit(metres.latitude, metres.longitude, 1.0);
            covariance_m = metres_per_unit.asDiagonal() * covariance_m * metres_per_unit.asDiagonal();
            factor_m = metres_per_unit.asDiagonal() * factor_m;
        }
        if (position_covariance_ON_)
            position_nees_ = accuracy_.add_consistency(d, covariance_m,
                                                       covariance_positive_definite_ ? &factor_m : nullptr);
    }
    if (velocity_ON_) accuracy_.add_velocity(Eigen::Vector3d(result.vel[0], result.vel[1], result.vel[2]));
    if (attitude_ON_) accuracy_.add_attitude(result.att[0], result.att[1], result.att[2], distances_(3));
}

statistics_accumulator pathscore_comparer::get_position_difference(int k) const {
    PS_REQUIRE(1 <= k && k <= 3);
    return position_difference_[k - 1];
}

statistics_accumulator pathscore_comparer::get_velocity_difference(int k) const {
    PS_REQUIRE(1 <= k && k <= 3);
    return velocity_difference_[k - 1];
}

statistics_accumulator pathscore_comparer::get_attitude_difference(int k) const {
    PS_REQUIRE(1 <= k && k <= 3);
    return attitude_difference_[k - 1];
}

statistics_accumulator pathscore_comparer::get_normalized_H_difference(int k) const {
    PS_REQUIRE(1 <= k && k <= 3);
    return normalized_H_difference_[k - 1];
}

statistics_accumulator pathscore_comparer::get_normalized_G_difference(int k) const {
    PS_REQUIRE(1 <= k && k <= 3);
    return normalized_G_difference_[k - 1];
}
