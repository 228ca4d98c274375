/*
 * Solves small normal-equation systems by scaling N to unit diagonal and decomposing it into
 * eigenvalues, marking the unknowns the data leave undetermined, and estimates a robust residual
 * scale from a median. solve_normal_equations returns early, with x and inverse left empty, on a
 * zero or non-finite diagonal, a failed decomposition or a non-positive largest eigenvalue; only a
 * fully determined system gets x and N⁻¹.
 */
#include "normal_equations.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Eigenvalues>

normal_solution solve_normal_equations(const Eigen::MatrixXd& N, const Eigen::VectorXd& u) {
    const Eigen::Index n = N.rows();
    normal_solution s;
    s.undetermined.assign(static_cast<std::size_t>(n), false);
    Eigen::VectorXd d(n);
    bool zero_column = false;
    for (Eigen::Index i = 0; i < n; ++i) {
        const double diagonal = N(i, i);
        // The negated comparison also catches NaN, which fails every comparison.
        if (!(diagonal > 0.0) || !std::isfinite(diagonal)) {
            s.undetermined[static_cast<std::size_t>(i)] = true;
            zero_column = true;
            d(i) = 0.0;
        } else {
            d(i) = 1.0 / std::sqrt(diagonal);
        }
    }
    // Only the unknowns with a bad diagonal are flagged here, and reciprocal_condition stays 0.
    if (zero_column) return s;

    const Eigen::MatrixXd S = d.asDiagonal() * N * d.asDiagonal();
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(S);
    if (eigen.info() != Eigen::Success) {
        s.undetermined.assign(static_cast<std::size_t>(n), true);
        return s;
    }
    const Eigen::VectorXd& lambda = eigen.eigenvalues();  // increasing
    const Eigen::MatrixXd& V = eigen.eigenvectors();
    const double largest = lambda(n - 1);
    if (!(largest > 0.0)) {
        s.undetermined.assign(static_cast<std::size_t>(n), true);
        return s;
    }
    // Eigenvalues increase, so lambda(0) is the smallest; a rounding result slightly below zero is
    // clipped to 0. Example: λ = {2e-10, 1, 1.8} gives 1.1e-10.
    s.reciprocal_condition = std::max(lambda(0), 0.0) / largest;
    for (Eigen::Index k = 0; k < n; ++k) {
        // Because eigenvalues increase, the loop stops at the first one above the tolerance; with
        // λmax 1.8 the cutoff is 1.8e-9.
        if (lambda(k) > normal_solution::rank_tolerance * largest) break;
        for (Eigen::Index i = 0; i < n; ++i)
            if (std::fabs(V(i, k)) > normal_solution::null_share) s.undetermined[static_cast<std::size_t>(i)] = true;
    }
    if (!s.determined()) return s;

    // N⁻¹ = D·S⁻¹·D, S⁻¹ = V·Λ⁻¹·Vᵀ.
    const Eigen::MatrixXd S_inverse = V * lambda.cwiseInverse().asDiagonal() * V.transpose();
    s.inverse = d.asDiagonal() * S_inverse * d.asDiagonal();
    s.x = s.inverse * u;
    return s;
}

double robust_scale(std::vector<double>& magnitudes) {
    if (magnitudes.empty()) return 0.0;
    const std::size_t n = magnitudes.size();
    const auto middle = magnitudes.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(magnitudes.begin(), middle, magnitudes.end());
    double median = *middle;
    // For even n, nth_element leaves the lower half at or below *middle, so its maximum is the
    // other middle value: {1,4,2,3} gives 3 and 2, median 2.5, scale 3.71.
    if (n % 2 == 0) median = 0.5 * (median + *std::max_element(magnitudes.begin(), middle));
    return median / 0.6745;
}
