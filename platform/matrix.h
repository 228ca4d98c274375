#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/LU>

/// Dense storage shared by the vector and matrix kinds: up to 81 doubles live inline, so the 3 and 9
/// sizes of the per-epoch paths never touch the heap; larger sizes fall back to a heap buffer.
class dense_storage {
public:
    static constexpr int inline_capacity = 81;

    dense_storage() = default;
    explicit dense_storage(int count);
    dense_storage(const dense_storage& other);
    dense_storage& operator=(const dense_storage& other);

    double* data() { return heap_.empty() ? inline_.data() : heap_.data(); }
    const double* data() const { return heap_.empty() ? inline_.data() : heap_.data(); }
    int size() const { return count_; }

private:
    int count_ = 0;
    std::array<double, inline_capacity> inline_{};
    std::vector<double> heap_;
};

using eigen_matrix_map = Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>>;
using eigen_const_matrix_map =
    Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>>;
using eigen_vector_map = Eigen::Map<Eigen::VectorXd>;
using eigen_const_vector_map = Eigen::Map<const Eigen::VectorXd>;

/// Vector of doubles indexed first..last (the system always starts at 1). Zero-filled at construction.
class vector_d {
public:
    vector_d() = default;
    vector_d(int first, int last);

    double& operator()(int i) { return values_.data()[i - first_]; }
    double operator()(int i) const { return values_.data()[i - first_]; }
    int first() const { return first_; }
    int last() const { return first_ + values_.size() - 1; }
    int size() const { return values_.size(); }

    /// The elements as an Eigen column (index first maps to Eigen index 0).
    eigen_vector_map eigen() { return eigen_vector_map(values_.data(), values_.size()); }
    eigen_const_vector_map eigen() const { return eigen_const_vector_map(values_.data(), values_.size()); }

private:
    int first_ = 1;
    dense_storage values_;
};

/// Dense matrix of doubles indexed (first_row..last_row, first_col..last_col), zero-filled, column-major.
class matrix_base {
public:
    int first_row() const { return first_row_; }
    int first_col() const { return first_col_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    double& operator()(int r, int c) { return values_.data()[(c - first_col_) * rows_ + (r - first_row_)]; }
    double operator()(int r, int c) const { return values_.data()[(c - first_col_) * rows_ + (r - first_row_)]; }

    eigen_matrix_map eigen() { return eigen_matrix_map(values_.data(), rows_, cols_); }
    eigen_const_matrix_map eigen() const { return eigen_const_matrix_map(values_.data(), rows_, cols_); }

protected:
    matrix_base() = default;
    matrix_base(int first_row, int last_row, int first_col, int last_col);

    int first_row_ = 1;
    int first_col_ = 1;
    int rows_ = 0;
    int cols_ = 0;
    dense_storage values_;
};

/// General matrix.
class matrix_ge : public matrix_base {
public:
    matrix_ge() = default;
    matrix_ge(int first_row, int last_row, int first_col, int last_col)
        : matrix_base(first_row, last_row, first_col, last_col) {}

    /// Transposes in place (the index ranges swap).
    void transpose();
    /// out = thisᵀ · v; out must have as many elements as this has columns.
    void transpose_times(const vector_d& v, vector_d& out) const;
};

/// Symmetric matrix. Both triangles are stored; writers keep them equal.
class matrix_sy : public matrix_base {
public:
    matrix_sy() = default;
    matrix_sy(int first_row, int last_row, int first_col, int last_col)
        : matrix_base(first_row, last_row, first_col, last_col) {}
};

/// A random vector: mean and covariance over one index range.
class random_var {
public:
    random_var() = default;
    random_var(int first, int last) : mean(first, last), covariance(first, last, first, last) {}

    vector_d mean;
    matrix_sy covariance;
};

/// The product a·b of two general matrices.
matrix_ge operator*(const matrix_ge& a, const matrix_ge& b);

/// Stateless linear-algebra calculator.
class BLAS_g {
public:
    /// out = A · S · Aᵀ, the covariance S propagated through A (exactly symmetric); returns out. out may be S.
    matrix_sy& propagate_covariance(const matrix_ge& A, const matrix_sy& S, matrix_sy& out) const;
};

// The operations below work on Eigen matrices of fixed size (kept on the stack, for the per-epoch paths)
// as well as of dynamic size (the matrix classes above use them with Eigen::MatrixXd).

/// Inverts lower-triangular L in place. False, L unchanged, when a diagonal element is zero.
template <typename Matrix>
bool invert_lower_triangular(Matrix& L) {
    if (!(L.diagonal().array() != 0.0).all()) return false;
    const Matrix inverse = L.template triangularView<Eigen::Lower>().solve(Matrix::Identity(L.rows(), L.cols()));
    L = inverse;
    return true;
}

/// Inverts symmetric S in place; the result is made exactly symmetric. False, S unchanged, when S is
/// singular (full-pivoting LU).
template <typename Matrix>
bool invert_symmetric(Matrix& S) {
    const Eigen::FullPivLU<Matrix> lu(S);
    if (!lu.isInvertible()) return false;
    const Matrix inverse = lu.inverse();
    S = 0.5 * (inverse + inverse.transpose());
    return true;
}

/// Share of a diagonal element below which what a Cholesky pivot leaves of it counts as rounding.
constexpr double relative_pivot_tolerance = 1e-12;

/// The one positive-definiteness decision of the system, for a covariance or any positive multiple of one
/// (N×N, fixed or dynamic size): true when each pivot of the Cholesky factorisation of symmetric S, the
/// part of S(k, k) that the axes before k leave unexplained, exceeds relative_pivot_tolerance · S(k, k).
/// The answer does not change when S is multiplied by a positive number or its axes are rescaled (D·S·D,
/// D diagonal and positive), so a covariance in any units and every matrix built on it that way get the
/// same answer. Not a number or infinite: false. When true, L receives the lower-triangular factor
/// (S = L·Lᵀ) that the decision computed, for the caller to reuse; when false, L is unchanged.
template <typename Matrix>
bool positive_definite_factor(const Matrix& S, Matrix& L) {
    const Eigen::LLT<Matrix> llt(S);
    if (llt.info() != Eigen::Success) return false;
    // The factor's diagonal holds the square roots of the pivots; comparisons with a NaN fail.
    const auto pivots = llt.matrixLLT().diagonal().array().square().eval();
    if (!(pivots > relative_pivot_tolerance * S.diagonal().array()).all() || !pivots.allFinite()) return false;
    L = llt.matrixL();
    return true;
}

/// The largest eigenvalue in absolute value of symmetric N×N K, by cyclic Jacobi rotations, each of which
/// zeroes one off-diagonal element: quadratic convergence, a handful of sweeps for 3×3, and eigenvalues
/// accurate to a few units in the last place of the matrix's norm, repeated ones included. NaN when a value is not
/// a number or the result is not finite. Eigen's SelfAdjointEigenSolver gives the same eigenvalues to within
/// 1e-12, but not to the last bit: the integrity records print them to 12 decimals, and 7 of the example's 11947
/// records would change in their last digit.
template <int N>
double dominant_eigenvalue(const Eigen::Matrix<double, N, N>& K) {
    constexpr double failure = std::numeric_limits<double>::quiet_NaN();
    constexpr int max_sweeps = 50;
    double a[N][N];
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) a[i][j] = K(i, j);

    for (int sweep = 0; sweep < max_sweeps; ++sweep) {
        double off = 0.0;
        double diagonal = 0.0;
        for (int i = 0; i < N; ++i) {
            diagonal += a[i][i] * a[i][i];
            for (int j = i + 1; j < N; ++j) off += a[i][j] * a[i][j];
        }
        if (off == 0.0 || off <= 1e-40 * diagonal) break;
        if (!std::isfinite(off) || !std::isfinite(diagonal)) return failure;

        for (int p = 0; p < N - 1; ++p) {
            for (int q = p + 1; q < N; ++q) {
                const double apq = a[p][q];
                if (apq == 0.0) continue;
                // The rotation's tangent t = tan φ, the smaller root of t² + 2θt − 1 = 0.
                const double theta = (a[q][q] - a[p][p]) / (2.0 * apq);
                const double t =
                    std::fabs(theta) > 1e150
                        ? 0.5 / theta
                        : (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                a[p][p] -= t * apq;
                a[q][q] += t * apq;
                a[p][q] = a[q][p] = 0.0;
                for (int r = 0; r < N; ++r) {
                    if (r == p || r == q) continue;
                    const double arp = a[r][p];
                    const double arq = a[r][q];
                    a[r][p] = a[p][r] = c * arp - s * arq;
                    a[r][q] = a[q][r] = s * arp + c * arq;
                }
            }
        }
    }

    double lambda = 0.0;
    for (int i = 0; i < N; ++i) {
        if (!std::isfinite(a[i][i])) return failure;
        lambda = std::max(lambda, std::fabs(a[i][i]));
    }
    return lambda;
}
