#include "analysis/systematic_error_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "normal_equations.h"

namespace {

// The widening of the standard errors for ρ, the correlation of successive residuals: n epochs of such
// errors hold the information of n·(1 − ρ)/(1 + ρ) independent ones, at least one.
double correlation_widening(double rho, std::uint64_t epochs) {
    return rho < 1.0 ? std::min((1.0 + rho) / (1.0 - rho), static_cast<double>(epochs)) : static_cast<double>(epochs);
}

// The normal equations of the unknowns `kept` (of 0..6).
void select(const Eigen::Matrix<double, 7, 7>& N7, const Eigen::Matrix<double, 7, 1>& u7, const std::vector<int>& kept,
            Eigen::MatrixXd& N, Eigen::VectorXd& u) {
    const int n = static_cast<int>(kept.size());
    N.resize(n, n);
    u.resize(n);
    for (int i = 0; i < n; ++i) {
        u(i) = u7(kept[i]);
        for (int j = 0; j < n; ++j) N(i, j) = N7(kept[i], kept[j]);
    }
}

}  // namespace

systematic_error_fit::systematic_error_fit(bool with_lever_arm, bool lever_arm_down)
    : with_lever_arm_(with_lever_arm), lever_arm_down_(lever_arm_down) {}

systematic_error_fit::design systematic_error_fit::design_of(const Eigen::Vector3d& v, const Eigen::Matrix3d& R) const {
    // The design of one epoch: e = [I | −v | R]·(b, τ, Δl).
    design A;
    A.block<3, 3>(0, 0).setIdentity();
    A.col(3) = -v;
    if (with_lever_arm_)
        A.block<3, 3>(0, 4) = R;
    else
        A.block<3, 3>(0, 4).setZero();
    if (!lever_arm_down_) A.col(6).setZero();
    return A;
}

void systematic_error_fit::add(const Eigen::Vector3d& e, const Eigen::Vector3d& v, const Eigen::Matrix3d& R) {
    const design A = design_of(v, R);
    N_.noalias() += A.transpose() * A;
    u_.noalias() += A.transpose() * e;
    ee_ += e.squaredNorm();
    if (epochs_ > 0) {
        ee_lag_ += e.dot(e_before_);
        u_lag_now_.noalias() += A.transpose() * e_before_;
        u_lag_before_.noalias() += A_before_.transpose() * e;
        N_lag_.noalias() += A.transpose() * A_before_;
    }
    A_before_ = A;
    e_before_ = e;

    if (epochs_ % keep_every_ == 0) {
        if (kept_.size() == max_kept_epochs) {
            // Full: every other kept epoch goes, and one in twice as many is kept from now on.
            std::size_t k = 0;
            for (std::size_t i = 0; i < kept_.size(); i += 2) kept_[k++] = kept_[i];
            kept_.resize(k);
            keep_every_ *= 2;
        }
        if (epochs_ % keep_every_ == 0) {
            kept_epoch kept;
            for (int i = 0; i < 3; ++i) {
                kept.e[i] = e(i);
                kept.v[i] = v(i);
            }
            Eigen::Map<Eigen::Matrix3d>(kept.R) = R;
            kept_.push_back(kept);
        }
    }
    ++epochs_;
}

systematic_errors systematic_error_fit::solve(bool robust) const {
    systematic_errors found;
    found.epochs = epochs_;
    found.lever_arm_in_model = with_lever_arm_;
    found.lever_arm_down_in_model = with_lever_arm_ && lever_arm_down_;
    if (epochs_ == 0) return found;
    found.rms_before = std::sqrt(ee_ / static_cast<double>(epochs_));

    // The groups of unknowns, dropped whole when the drive does not determine one of theirs.
    bool keep_time = true;
    bool keep_arm = with_lever_arm_;
    for (;;) {
        std::vector<int> kept = {0, 1, 2};
        if (keep_time) kept.push_back(3);
        if (keep_arm) kept.insert(kept.end(), {4, 5});
        if (keep_arm && lever_arm_down_) kept.push_back(6);
        const int n = static_cast<int>(kept.size());
        if (3 * epochs_ <= static_cast<std::uint64_t>(n)) return found;
        Eigen::MatrixXd N;
        Eigen::VectorXd u;
        select(N_, u_, kept, N, u);
        const normal_solution s = solve_normal_equations(N, u);
        if (!s.determined()) {
            const auto undetermined = [&](int unknown) {
                const auto at = std::find(kept.begin(), kept.end(), unknown);
                return at != kept.end() && s.undetermined[static_cast<std::size_t>(at - kept.begin())];
            };
            const bool arm = keep_arm && (undetermined(4) || undetermined(5) || undetermined(6));
            const bool time = keep_time && undetermined(3);
            if (arm) keep_arm = false;  // the lever arm first: it is the one a straight drive leaves free
            else if (time) keep_time = false;
            else return found;  // the offset itself: no fit
            continue;
        }

        // Residual sum of squares at the solution: Σ|e|² − xᵀu.
        const double residual = std::max(ee_ - s.x.dot(u), 0.0);
        // Σ r_i·r_(i−1) of the residuals r = e − A·x, from the lagged sums.
        Eigen::Matrix<double, 7, 1> x = Eigen::Matrix<double, 7, 1>::Zero();
        for (int i = 0; i < n; ++i) x(kept[i]) = s.x(i);
        const double lagged = ee_lag_ - x.dot(u_lag_now_) - x.dot(u_lag_before_) + x.dot(N_lag_ * x);
        double rho = residual > 0.0 ? lagged / residual : 0.0;
        rho = std::min(std::max(rho, 0.0), 1.0);
        found.residual_correlation = rho;
        const double variance = correlation_widening(rho, epochs_) * residual /
                                static_cast<double>(3 * epochs_ - static_cast<std::uint64_t>(n));
        const auto standard_error = [&](int i) { return std::sqrt(variance * std::max(s.inverse(i, i), 0.0)); };
        found.solved = true;
        found.reciprocal_condition = s.reciprocal_condition;
        found.rms_after = std::sqrt(residual / static_cast<double>(epochs_));
        for (int i = 0; i < 3; ++i) {
            found.offset[i] = s.x(i);
            found.offset_std[i] = standard_error(i);
        }
        int next = 3;
        found.time_offset_observable = keep_time;
        if (keep_time) {
            found.time_offset = s.x(next);
            found.time_offset_std = standard_error(next);
            ++next;
        }
        found.lever_arm_observable = keep_arm;
        if (keep_arm)
            for (int i = 0; i < (lever_arm_down_ ? 3 : 2); ++i) {
                found.lever_arm[i] = s.x(next + i);
                found.lever_arm_std[i] = standard_error(next + i);
            }
        if (robust) reweight(kept, x, found);
        return found;
    }
}

void systematic_error_fit::reweight(const std::vector<int>& kept, Eigen::Matrix<double, 7, 1> x,
                                    systematic_errors& found) const {
    const std::size_t m = kept_.size();
    const int n = static_cast<int>(kept.size());
    if (3 * m <= static_cast<std::size_t>(n)) return;
    const auto design_at = [this](const kept_epoch& k) {
        return design_of(Eigen::Map<const Eigen::Vector3d>(k.v), Eigen::Map<const Eigen::Matrix3d>(k.R));
    };
    const auto residual_at = [&](const kept_epoch& k, const Eigen::Matrix<double, 7, 1>& at) {
        return Eigen::Vector3d(Eigen::Map<const Eigen::Vector3d>(k.e) - design_at(k) * at);
    };
    std::vector<double> magnitude(m), sorted(m), weight(m, 1.0);
    // Huber's threshold from the residuals at x: k = huber_k × their robust scale.
    const auto threshold_at = [&](const Eigen::Matrix<double, 7, 1>& at) {
        for (std::size_t i = 0; i < m; ++i) magnitude[i] = residual_at(kept_[i], at).norm();
        sorted = magnitude;
        return huber_k * robust_scale(sorted);
    };

    constexpr int max_iterations = 100;
    Eigen::MatrixXd N;
    Eigen::VectorXd u;
    double k = threshold_at(x);
    for (int iteration = 0; iteration < max_iterations && k > 0.0; ++iteration) {
        Eigen::Matrix<double, 7, 7> N7 = Eigen::Matrix<double, 7, 7>::Zero();
        Eigen::Matrix<double, 7, 1> u7 = Eigen::Matrix<double, 7, 1>::Zero();
        for (std::size_t i = 0; i < m; ++i) {
            const design A = design_at(kept_[i]);
            const double w = huber_weight(magnitude[i], k);
            N7.noalias() += w * A.transpose() * A;
            u7.noalias() += w * A.transpose() * Eigen::Map<const Eigen::Vector3d>(kept_[i].e);
        }
        select(N7, u7, kept, N, u);
        const normal_solution s = solve_normal_equations(N, u);
        if (!s.determined()) return;  // the weights took the excitation away: the least squares stand
        Eigen::Matrix<double, 7, 1> next = Eigen::Matrix<double, 7, 1>::Zero();
        for (int i = 0; i < n; ++i) next(kept[i]) = s.x(i);
        const double step = (next - x).cwiseAbs().maxCoeff();
        x = next;
        k = threshold_at(x);
        if (step <= 1e-9 * (1.0 + x.cwiseAbs().maxCoeff())) break;
    }

    // At the solution: the weighted residuals ψ = w·r; the covariance B⁻¹·M·B⁻¹ with B = Σ w·AᵀA and
    // M = Σ (|ψ|²/3)·AᵀA (each epoch's own spread, so that a down-weighted epoch counts with what it still
    // carries), for the degrees of freedom and widened for the correlation of successive ψ as the least
    // squares are.
    Eigen::Matrix<double, 7, 7> B7 = Eigen::Matrix<double, 7, 7>::Zero();
    Eigen::Matrix<double, 7, 7> M7 = Eigen::Matrix<double, 7, 7>::Zero();
    double psi_squares = 0.0, psi_lagged = 0.0;
    Eigen::Vector3d psi_before = Eigen::Vector3d::Zero();
    std::uint64_t down_weighted = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const design A = design_at(kept_[i]);
        const Eigen::Vector3d r = residual_at(kept_[i], x);
        const double w = k > 0.0 ? huber_weight(r.norm(), k) : 1.0;
        if (w < 1.0) ++down_weighted;
        const Eigen::Vector3d psi = w * r;
        B7.noalias() += w * A.transpose() * A;
        M7.noalias() += (psi.squaredNorm() / 3.0) * A.transpose() * A;
        psi_squares += psi.squaredNorm();
        if (i > 0) psi_lagged += psi.dot(psi_before);
        psi_before = psi;
    }
    Eigen::MatrixXd B, M;
    select(B7, Eigen::Matrix<double, 7, 1>::Zero(), kept, B, u);
    select(M7, Eigen::Matrix<double, 7, 1>::Zero(), kept, M, u);
    const normal_solution b = solve_normal_equations(B, Eigen::VectorXd::Zero(n));
    if (!b.determined()) return;
    double rho = psi_squares > 0.0 ? psi_lagged / psi_squares : 0.0;
    rho = std::min(std::max(rho, 0.0), 1.0);
    const double scale = correlation_widening(rho, m) * static_cast<double>(3 * m) / static_cast<double>(3 * m - n);
    const Eigen::MatrixXd covariance = scale * b.inverse * M * b.inverse;
    const auto standard_error = [&](int i) { return std::sqrt(std::max(covariance(i, i), 0.0)); };

    found.robust = true;
    found.robust_epochs = m;
    found.down_weighted = down_weighted;
    found.residual_correlation = rho;
    found.reciprocal_condition = b.reciprocal_condition;
    // The RMS after the fit over every compared epoch: Σ|e − A·x|² = Σ|e|² − 2·xᵀu + xᵀ·N·x.
    const double residual = std::max(ee_ - 2.0 * x.dot(u_) + x.dot(N_ * x), 0.0);
    found.rms_after = std::sqrt(residual / static_cast<double>(epochs_));
    for (int i = 0; i < 3; ++i) {
        found.offset[i] = x(i);
        found.offset_std[i] = standard_error(i);
    }
    int next = 3;
    if (found.time_offset_observable) {
        found.time_offset = x(3);
        found.time_offset_std = standard_error(next);
        ++next;
    }
    if (found.lever_arm_observable)
        for (int i = 0; i < (lever_arm_down_ ? 3 : 2); ++i) {
            found.lever_arm[i] = x(4 + i);
            found.lever_arm_std[i] = standard_error(next + i);
        }
}
