#pragma once

#include <vector>

#include <Eigen/Core>

/// The least-squares solution of normal equations N·x = u (N = AᵀA, u = Aᵀy, a handful of unknowns),
/// with the unknowns the data leave undetermined.
///
/// N is scaled to unit diagonal, S = D·N·D with D = diag(N)^(-1/2), so that the decision does not depend
/// on the unknowns' units; S is decomposed into its eigenvalues (Eigen's self-adjoint solver). Its
/// reciprocal condition is λmin/λmax. An eigenvalue below `rank_tolerance`·λmax is a direction the data
/// do not see: every unknown with a component above `null_share` in such a direction is undetermined, as is
/// an unknown whose column of N is zero. The solution and the inverse are only given when every unknown is
/// determined.
struct normal_solution {
    /// Eigenvalues below this share of the largest one of the scaled normal matrix count as zero.
    static constexpr double rank_tolerance = 1e-9;
    /// A component of an unknown in a null direction above this makes it undetermined.
    static constexpr double null_share = 0.05;

    std::vector<bool> undetermined;  ///< per unknown
    double reciprocal_condition = 0.0;  ///< λmin/λmax of the scaled normal matrix; 0 with a zero column
    Eigen::VectorXd x;                  ///< the solution, when every unknown is determined
    Eigen::MatrixXd inverse;            ///< N⁻¹, when every unknown is determined

    bool determined() const {
        for (const bool u : undetermined)
            if (u) return false;
        return true;
    }
};

/// Solves N·x = u (N symmetric, positive semi-definite, n×n with n ≥ 1; u of size n).
normal_solution solve_normal_equations(const Eigen::MatrixXd& N, const Eigen::VectorXd& u);

/// Huber's tuning constant: 95 % efficiency on normal errors, in units of the robust scale.
inline constexpr double huber_k = 1.345;

/// Huber's weight of a residual of magnitude r (≥ 0) with the threshold k (> 0): 1 up to k, k/r beyond.
inline double huber_weight(double r, double k) { return r <= k ? 1.0 : k / r; }

/// The robust scale of residual magnitudes: their median / 0.6745 (the median absolute deviation of a
/// normal distribution is 0.6745 σ). Reorders `magnitudes`; 0 when it is empty.
double robust_scale(std::vector<double>& magnitudes);
