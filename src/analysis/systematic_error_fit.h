#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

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
    bool lever_arm_in_model = false;   ///< an attitude turns Δl into the output axes
    bool lever_arm_down_in_model = true;  ///< Δl's down component too (not on the course over ground)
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
    /// The robust fit (Huber weights) gave the estimates; else the least squares over every epoch.
    bool robust = false;
    std::uint64_t robust_epochs = 0;   ///< epochs the robust fit was made over (the kept ones)
    std::uint64_t down_weighted = 0;   ///< of those, the epochs given less than full weight

    /// Determined: the standard error below a third of the unknown's warning threshold, so that the data
    /// could show the threshold at three standard errors. False for an unknown not estimated.
    bool offset_determined[3] = {false, false, false};
    bool time_offset_determined = false;
    bool lever_arm_determined[3] = {false, false, false};
};

/// The fit of the systematic-error model over the compared epochs: the normal equations (7×7: b, τ, Δl)
/// accumulate as the epochs pass, in constant memory, and are solved once at the end
/// (solve_normal_equations). The robust fit then starts from that least-squares solution and reweights
/// (iteratively reweighted least squares, Huber weights with k = huber_k times the robust scale of the 3D
/// residuals) over the epochs kept: every one up to max_kept_epochs, then evenly thinned (every other goes
/// when full, and one in twice as many is kept from then on). An unknown the drive does not excite is left out of the model and reported
/// as not observable: Δl (all three together) on a straight line, τ without a change of velocity. The
/// standard errors come from the residual variance, widened for the correlation of successive residuals
/// (a drift is not independent noise): the sums that give that correlation at the solution are kept too.
class systematic_error_fit {
public:
    static constexpr std::size_t max_kept_epochs = 100000;

    /// With `with_lever_arm`, Δl is in the model (an attitude is known); without `lever_arm_down`, its
    /// forward and right components only (the attitude is a heading alone: down would be the offset's).
    explicit systematic_error_fit(bool with_lever_arm = true, bool lever_arm_down = true);

    /// One compared epoch: e the position error, v the reference velocity (m/s) on the same axes, R the
    /// rotation from the body axes to them (read only with the lever arm in the model; a zero R leaves the
    /// epoch's Δl out).
    void add(const Eigen::Vector3d& e, const Eigen::Vector3d& v, const Eigen::Matrix3d& R);

    /// The fit: least squares over every epoch, or with `robust` the reweighted fit over the kept epochs
    /// started from it. Not solved with fewer equations than unknowns kept (or none).
    systematic_errors solve(bool robust = false) const;

    std::uint64_t epochs() const { return epochs_; }
    std::size_t kept_epochs() const { return kept_.size(); }

private:
    using design = Eigen::Matrix<double, 3, 7>;
    design design_of(const Eigen::Vector3d& v, const Eigen::Matrix3d& R) const;
    /// Reweights the least-squares solution x (the unknowns `kept` of 0..6) over the kept epochs.
    void reweight(const std::vector<int>& kept, Eigen::Matrix<double, 7, 1> x, systematic_errors& found) const;

    struct kept_epoch {
        double e[3], v[3], R[9];
    };

    bool with_lever_arm_;
    bool lever_arm_down_;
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
    std::vector<kept_epoch> kept_;
    std::uint64_t keep_every_ = 1;  // one epoch in keep_every_ is kept
};
