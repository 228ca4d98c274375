#pragma once

#include <cstdint>
#include <optional>

#include <Eigen/Core>

/// What the systematic errors of a comparison were found to be, in the output axes (metres; the axes are
/// North, East, Down for a NED_NED_HPR output and North, East, Up for LPH_ENU_HPR).
///
/// Model of the position error e = input − reference at each compared epoch:
///   e(t) = b − v_ref(t)·τ + R_ref(t)·Δl + noise
/// b a constant offset; τ the time offset of the input against the reference, positive when the input is
/// late (its stamp t carries the position the vehicle had at t − τ: `time_offset` = −τ on the input
/// corrects it); Δl a lever-arm mismatch in the reference's body axes forward, right, down (the input's
/// point lies at R_ref·Δl from the reference's: `lever_arm` = −Δl on the input corrects it).
struct systematic_errors {
    std::uint64_t epochs = 0;  ///< compared epochs in the fit
    bool solved = false;       ///< enough epochs, and the offset determined
    double offset[3] = {0.0, 0.0, 0.0};
    double offset_std[3] = {0.0, 0.0, 0.0};
    bool time_offset_observable = false;
    double time_offset = 0.0;      ///< τ (s)
    double time_offset_std = 0.0;  ///< its standard error (s)
    bool lever_arm_in_model = false;   ///< the reference's attitude was read
    bool lever_arm_observable = false;
    double lever_arm[3] = {0.0, 0.0, 0.0};  ///< Δl (m), forward, right, down
    double lever_arm_std[3] = {0.0, 0.0, 0.0};
    double rms_before = 0.0;  ///< RMS of |e| (m)
    double rms_after = 0.0;   ///< RMS of |e − fitted model| (m)
    /// λmin/λmax of the normal equations scaled to a unit diagonal, of the unknowns kept.
    double reciprocal_condition = 0.0;
    /// ρ, the correlation of the residuals of successive epochs (0 when negative); the standard errors
    /// are widened by √((1 + ρ)/(1 − ρ)), as n epochs of such errors hold the information of
    /// n·(1 − ρ)/(1 + ρ) independent ones.
    double residual_correlation = 0.0;
};

/// The least-squares fit of the systematic-error model over the compared epochs: the normal equations
/// (7×7: b, τ, Δl) accumulate as the epochs pass, in constant memory, and are solved once at the end
/// (solve_normal_equations). An unknown the drive does not excite is left out of the model and reported
/// as not observable: Δl (all three together) on a straight line, τ without a change of velocity. The
/// standard errors come from the residual variance, widened for the correlation of successive residuals
/// (a drift is not independent noise): the sums that give that correlation at the solution are kept too.
class systematic_error_fit {
public:
    /// With `with_lever_arm`, Δl is in the model (the reference's attitude is known).
    explicit systematic_error_fit(bool with_lever_arm = true);

    /// One compared epoch: e the position error, v the reference velocity (m/s) on the same axes, R the
    /// rotation from the reference's body axes to them (read only with the lever arm in the model).
    void add(const Eigen::Vector3d& e, const Eigen::Vector3d& v, const Eigen::Matrix3d& R);

    /// The fit. Not solved with fewer equations than unknowns kept (or none).
    systematic_errors solve() const;

    std::uint64_t epochs() const { return epochs_; }

private:
    bool with_lever_arm_;
    std::uint64_t epochs_ = 0;
    Eigen::Matrix<double, 7, 7> N_ = Eigen::Matrix<double, 7, 7>::Zero();
    Eigen::Matrix<double, 7, 1> u_ = Eigen::Matrix<double, 7, 1>::Zero();
    double ee_ = 0.0;  // Σ|e|²
    // Of successive epochs i − 1, i: Σ e_i·e_(i−1), Σ A_iᵀ·e_(i−1), Σ A_(i−1)ᵀ·e_i, Σ A_iᵀ·A_(i−1).
    double ee_lag_ = 0.0;
    Eigen::Matrix<double, 7, 1> u_lag_now_ = Eigen::Matrix<double, 7, 1>::Zero();
    Eigen::Matrix<double, 7, 1> u_lag_before_ = Eigen::Matrix<double, 7, 1>::Zero();
    Eigen::Matrix<double, 7, 7> N_lag_ = Eigen::Matrix<double, 7, 7>::Zero();
    Eigen::Matrix<double, 3, 7> A_before_ = Eigen::Matrix<double, 3, 7>::Zero();
    Eigen::Vector3d e_before_ = Eigen::Vector3d::Zero();
};
