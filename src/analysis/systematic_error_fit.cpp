#include "analysis/systematic_error_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "normal_equations.h"

systematic_error_fit::systematic_error_fit(bool with_lever_arm) : with_lever_arm_(with_lever_arm) {}

void systematic_error_fit::add(const Eigen::Vector3d& e, const Eigen::Vector3d& v, const Eigen::Matrix3d& R) {
    // The design of one epoch: e = [I | −v | R]·(b, τ, Δl).
    Eigen::Matrix<double, 3, 7> A;
    A.block<3, 3>(0, 0).setIdentity();
    A.col(3) = -v;
    if (with_lever_arm_)
        A.block<3, 3>(0, 4) = R;
    else
        A.block<3, 3>(0, 4).setZero();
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
    ++epochs_;
}

systematic_errors systematic_error_fit::solve() const {
    systematic_errors found;
    found.epochs = epochs_;
    found.lever_arm_in_model = with_lever_arm_;
    if (epochs_ == 0) return found;
    found.rms_before = std::sqrt(ee_ / static_cast<double>(epochs_));

    // The groups of unknowns, dropped whole when the drive does not determine one of theirs.
    bool keep_time = true;
    bool keep_arm = with_lever_arm_;
    for (;;) {
        std::vector<int> kept = {0, 1, 2};
        if (keep_time) kept.push_back(3);
        if (keep_arm) kept.insert(kept.end(), {4, 5, 6});
        const int n = static_cast<int>(kept.size());
        if (3 * epochs_ <= static_cast<std::uint64_t>(n)) return found;
        Eigen::MatrixXd N(n, n);
        Eigen::VectorXd u(n);
        for (int i = 0; i < n; ++i) {
            u(i) = u_(kept[i]);
            for (int j = 0; j < n; ++j) N(i, j) = N_(kept[i], kept[j]);
        }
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
        // n·(1 − ρ)/(1 + ρ) independent epochs, at least one.
        const double inflation =
            rho < 1.0 ? std::min((1.0 + rho) / (1.0 - rho), static_cast<double>(epochs_)) : static_cast<double>(epochs_);
        found.residual_correlation = rho;
        const double variance =
            inflation * residual / static_cast<double>(3 * epochs_ - static_cast<std::uint64_t>(n));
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
            for (int i = 0; i < 3; ++i) {
                found.lever_arm[i] = s.x(next + i);
                found.lever_arm_std[i] = standard_error(next + i);
            }
        return found;
    }
}
