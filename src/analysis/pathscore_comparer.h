#pragma once

#include <limits>
#include <optional>

#include "analysis/accuracy_accumulator.h"
#include "analysis/epoch_sink.h"
#include "matrix.h"
#include "analysis/statistics_accumulator.h"
#include "attitude_interpolation.h"
#include "input/tPVA_epoch.h"
#include "options/option_codes.h"
#include "geodesy.h"
#include "protection_level.h"

class run_plan;

/// Compares input epochs with the reference trajectory interpolated at their time.
///
/// Per compared epoch: position, velocity and attitude differences and their distances; the position
/// difference normalized by the alarm-limit matrix H and by the protection-level matrix G (NED output
/// only); the integrity eigenvalues (3D, horizontal, vertical) and the availability category (normal
/// operation, false alarm, fault detection, loss of integrity, missed detection). Every quantity feeds a
/// statistics_accumulator; what each comparison found is handed back as a compared_epoch, for the writers.
///
/// A plain value: copies carry the statistics. The per-epoch path allocates nothing: its 3-vectors and 3×3
/// matrices are members and the matrix algebra runs on fixed-size Eigen types.
class pathscore_comparer {
public:
    /// Empty statistics, not initialized yet.
    pathscore_comparer();

    /// Takes from the run's plan what the comparisons need (output frame, comparison and integrity
    /// switches, the protection-level rule, `Alarm_Limit_Matrix`). The integrity factors χ²ₙ(1 −
    /// integrity_risk) for n = 1, 2, 3 are computed here; an `integrity_risk` outside [0, 1] raises the
    /// precondition violation of chi_square_quantile at the first comparison instead.
    void initialize(const run_plan& plan);

    /// Compares input epoch E with the reference bracketing it, R1.time ≤ E.time ≤ R2.time, all in the
    /// output frame; the caller keeps R1 and R2 close enough for the interpolation to hold. result.time =
    /// E.time; result.pos (m: N, E, D or LAT, LON, HEI), result.vel (m/s) and result.att (heading, pitch,
    /// roll differences, deg) receive the differences of the blocks that are switched on; the other fields
    /// keep what the caller's record held. Two reference epochs with the same time give R1's values.
    /// Gives what the comparison found (it refers to E and result). Requires initialize.
    const compared_epoch& compare(const tPVA_epoch& E, const tPVA_epoch& R1, const tPVA_epoch& R2,
                                  tPVA_epoch& result);

    /// χ²ₙ quantile: the x ≥ 0 with P(χ²ₙ ≤ x) = p, by bisection over [0, 1000·n] to 0.001. None when the
    /// bracket holds no sign change (p = 0 or p = 1). Throws e_bs_precondition_violation "0 <= prob",
    /// "prob <= 1.0" or "1 <= n" when p or n is out of range.
    static std::optional<double> chi_square_quantile(double p, int n);
    /// Integrity factor χ²ₙ(1 − integrity_risk), n ≥ 1 degrees of freedom (dimensionless); 0 for a risk of 0
    /// or 1, whose quantile does not exist. Requires initialize; n = 1, 2, 3 come from the values computed
    /// once per run.
    double integrity_factor(int n) const;

    /// Dominant eigenvalue of K = L⁻¹·A·L⁻ᵀ, where L·Lᵀ is the Cholesky factor of the upper-left n×n block
    /// of B (n = 1, 2 or 3) and A is taken as its upper-left n×n block. A value ≤ 1 means the ellipsoid of
    /// A lies inside the ellipsoid of B. A B that is not positive definite (positive_definite_factor) is
    /// not reported: L is then zero, and so is the result. None when no eigenvalue can be computed.
    static std::optional<double> dominant_eigenvalue_ratio(const matrix_base& A, const matrix_base& B, int n);
    /// One-dimensional form: a / b, as a·(1/√b)·(1/√b).
    static double dominant_eigenvalue_ratio(double a, double b);
    /// Largest eigenvalue in absolute value of the symmetric upper-left n×n block of K (n = 1, 2 or 3;
    /// the lower triangle is read). None when the eigen solver fails or a value is not finite.
    static std::optional<double> dominant_eigenvalue(const matrix_base& K, int n);

    /// What the integrity records hold for an eigenvalue that could not be computed: the largest
    /// single-precision value, as the integrity file has always written it. The availability test counts
    /// such an ellipsoid as reaching outside the other.
    static constexpr double no_eigenvalue_recorded = 3.4028234663852886e+38;

    // Statistics, each a copy of its accumulator. Components k = 1, 2, 3 are, in the output frame:
    // positions N, E, D or LAT, LON, HEI (m in both frames); velocities N, E, D or E, N, U (m/s);
    // attitudes heading, pitch, roll (deg); normalized differences N, E, D (dimensionless).

    /// Number of comparisons made: the sample count of the accumulators without a count of their own.
    int get_compared_epochs() const { return compared_epochs_; }
    /// Compared epochs without a protection level (a position covariance that is not positive definite),
    /// counted when the availability test or the G-normalized differences are on. Such an epoch has a
    /// protection level of zero: it is never normal operation unless its error is zero, and it is left
    /// out of the G-normalized statistics and records.
    int get_no_protection_level_epochs() const { return no_protection_level_epochs_; }
    /// Position difference component k (m).
    statistics_accumulator get_position_difference(int k) const;
    /// Velocity difference component k (m/s).
    statistics_accumulator get_velocity_difference(int k) const;
    /// Attitude difference k = 1 heading, 2 pitch, 3 roll (deg).
    statistics_accumulator get_attitude_difference(int k) const;
    /// DIST_POS, the length of the position difference (m); own count.
    statistics_accumulator get_DIST_POS() const { return DIST_POS_; }
    /// DIST_VEL, the length of the velocity difference (m/s); own count.
    statistics_accumulator get_DIST_VEL() const { return DIST_VEL_; }
    /// DIST_ATT, the rotation angle between the input and the reference attitude (deg); own count.
    statistics_accumulator get_DIST_ATT() const { return DIST_ATT_; }
    /// H-normalized difference component k, d_k / H(k,k).
    statistics_accumulator get_normalized_H_difference(int k) const;
    /// Length of the H-normalized difference.
    statistics_accumulator get_normalized_H_distance() const { return normalized_H_distance_; }
    /// G-normalized difference component k, (G⁻¹·d)_k.
    statistics_accumulator get_normalized_G_difference(int k) const;
    /// Length of the G-normalized difference.
    statistics_accumulator get_normalized_G_distance() const { return normalized_G_distance_; }
    /// Loss of integrity (Dx > G), 0 or 1 per epoch: the mean is the rate; own count.
    statistics_accumulator get_loss_of_integrity() const { return loss_of_integrity_; }
    /// False alarm (Dx < H < G), 0 or 1 per epoch; own count.
    statistics_accumulator get_false_alarm() const { return false_alarm_; }
    /// Missed detection (G < H < Dx), 0 or 1 per epoch; own count.
    statistics_accumulator get_missed_detection() const { return missed_detection_; }
    /// Normal operation (Dx < G < H), 0 or 1 per epoch; own count.
    statistics_accumulator get_normal_operation() const { return normal_operation_; }
    /// Fault detection (Dx & G > H), 0 or 1 per epoch; own count.
    statistics_accumulator get_fault_detection() const { return fault_detection_; }
    /// Error distributions of the compared epochs (position in metres on the north, east and vertical
    /// axes in either output frame) and the consistency of the input's position covariance with them.
    const accuracy_accumulator& get_accuracy() const { return accuracy_; }
    /// The last compared epoch's protection levels, when the availability test or the G-normalized
    /// differences are on and its covariance has them; null otherwise (the levels then count as zero).
    const protection_levels* get_protection_levels() const {
        return (availability_test_ON_ || normalized_G_ON_) && has_protection_level_ ? &protection_levels_
                                                                                    : nullptr;
    }

private:
    void compute_integrity_factors();
    void compare_position(const tPVA_epoch& E, const tPVA_epoch& R1, const tPVA_epoch& R2, double w,
                          tPVA_epoch& result);
    /// Accumulates the position difference d and its distance, and copies d into the result.
    void finish_position(tPVA_epoch& result);
    void assess_integrity();
    void compare_velocity(const tPVA_epoch& E, const tPVA_epoch& R1, const tPVA_epoch& R2, double w,
                          tPVA_epoch& result);
    void compare_attitude(const tPVA_epoch& E, const tPVA_epoch& R1, const tPVA_epoch& R2, double w,
                          tPVA_epoch& result);
    void accumulate_accuracy(const tPVA_epoch& E, const tPVA_epoch& result);
    /// Fills found_ from the comparison just made.
    void record_found(const tPVA_epoch& E, const tPVA_epoch& result);

    int compared_epochs_ = 0;
    int no_protection_level_epochs_ = 0;
    int normalized_G_epochs_ = 0;
    bool has_protection_level_ = true;  // of the epoch being compared
    bool initialized_ = false;
    compared_epoch found_;  // what the last comparison found
    // The reference interpolated at the last compared epoch's time (found_ points at them).
    double reference_position_[3] = {0.0, 0.0, 0.0};
    Eigen::Matrix3d reference_attitude_ = Eigen::Matrix3d::Identity();

    statistics_accumulator position_difference_[3];
    statistics_accumulator velocity_difference_[3];
    statistics_accumulator attitude_difference_[3];
    statistics_accumulator DIST_POS_;
    statistics_accumulator DIST_VEL_;
    statistics_accumulator DIST_ATT_;
    statistics_accumulator normalized_H_difference_[3];
    statistics_accumulator normalized_H_distance_;
    statistics_accumulator normalized_G_difference_[3];
    statistics_accumulator normalized_G_distance_;
    statistics_accumulator loss_of_integrity_;
    statistics_accumulator false_alarm_;
    statistics_accumulator missed_detection_;
    statistics_accumulator normal_operation_;
    statistics_accumulator fault_detection_;
    accuracy_accumulator accuracy_;
    double position_nees_ = std::numeric_limits<double>::quiet_NaN();

    geodesy geodesy_;

    // Copied from the plan by initialize.
    frame_code output_frame_ = frame_code::unknown;
    bool position_ON_ = false;
    bool velocity_ON_ = false;
    bool attitude_ON_ = false;
    bool normalized_H_ON_ = false;
    bool normalized_G_ON_ = false;
    bool availability_test_ON_ = false;
    bool position_covariance_ON_ = false;  // the input carries position standard deviations
    double integrity_risk_ = 0.0;
    bool integrity_factors_ready_ = false;
    integrity_factors integrity_factors_;
    matrix_ge H_{1, 3, 1, 3};  // alarm-limit matrix
    bool H_positive_definite_ = false;
    Eigen::Matrix3d H_factor_ = Eigen::Matrix3d::Zero();            // Cholesky factor of H
    Eigen::Matrix3d H_inverse_factor_3_ = Eigen::Matrix3d::Zero();  // inverse Cholesky factor of H
    Eigen::Matrix2d H_inverse_factor_2_ = Eigen::Matrix2d::Zero();  // the same of H's horizontal block

    // Per-epoch work objects; each comparison writes what it reads.
    matrix_sy Cov_{1, 3, 1, 3};   // position covariance of E
    bool covariance_positive_definite_ = false;  // the epoch's one decision on Cov
    Eigen::Matrix3d covariance_factor_ = Eigen::Matrix3d::Zero();  // Cov = L·Lᵀ, when positive definite
    protection_levels protection_levels_;                          // of E, when has_protection_level_
    matrix_sy G3_{1, 3, 1, 3};    // protection-level matrix integrity_factor(3)·Cov
    matrix_sy G2_{1, 3, 1, 3};    // integrity_factor(2)·Cov, of which the 2×2 block is used
    matrix_sy Dx_{1, 3, 1, 3};    // diag(|d1|, |d2|, |d3|), metres
    vector_d d_{1, 3};            // position difference (m)
    vector_d n_H_{1, 3};          // H-normalized difference
    vector_d n_G_{1, 3};          // G-normalized difference
    vector_d distances_{1, 3};    // DIST_POS, DIST_VEL, DIST_ATT
    vector_d eigenvalues_{1, 3};  // integrity eigenvalues 3D, horizontal, vertical
    vector_d hpr_{1, 3};          // heading, pitch, roll (rad)
    vector_d v_{1, 3};            // rotation vector of the attitude difference
    attitude_interpolation reference_attitude_at_;
    matrix_ge R_ned_from_body_in_{1, 3, 1, 3};
    matrix_ge R_ref_from_in_{1, 3, 1, 3};  // M = Mrefᵀ·Min
    double distance_H_ = 0.0;
    double distance_G_ = 0.0;
};
