#include "matrix.h"

#include <cmath>

#include <Eigen/Cholesky>
#include <Eigen/LU>
#include <boost/math/special_functions/gamma.hpp>

dense_storage::dense_storage(int count) : count_(count < 0 ? 0 : count) {
    if (count_ > inline_capacity) heap_.assign(static_cast<std::size_t>(count_), 0.0);
}

dense_storage::dense_storage(const dense_storage& other) : count_(other.count_), heap_(other.heap_) {
    if (heap_.empty()) inline_ = other.inline_;
}

dense_storage& dense_storage::operator=(const dense_storage& other) {
    if (this != &other) {
        count_ = other.count_;
        heap_ = other.heap_;
        if (heap_.empty()) inline_ = other.inline_;
    }
    return *this;
}

vector_d::vector_d(int first, int last) : first_(first), values_(last - first + 1) {}

matrix_base::matrix_base(int first_row, int last_row, int first_col, int last_col)
    : first_row_(first_row),
      first_col_(first_col),
      rows_(last_row - first_row + 1 < 0 ? 0 : last_row - first_row + 1),
      cols_(last_col - first_col + 1 < 0 ? 0 : last_col - first_col + 1),
      values_(rows_ * cols_) {}

void matrix_ge::transpose() {
    matrix_ge t(first_col_, first_col_ + cols_ - 1, first_row_, first_row_ + rows_ - 1);
    t.eigen() = eigen().transpose();
    *this = t;
}

void matrix_ge::transpose_times(const vector_d& v, vector_d& out) const {
    out.eigen().noalias() = eigen().transpose() * v.eigen();
}

bool matrix_sy::inversion() {
    Eigen::FullPivLU<Eigen::MatrixXd> lu(eigen());
    if (!lu.isInvertible()) return false;
    Eigen::MatrixXd inverse = lu.inverse();
    eigen() = 0.5 * (inverse + inverse.transpose());
    return true;
}

bool matrix_lt::inversion() {
    auto m = eigen();
    for (int i = 0; i < rows_; ++i)
        if (m(i, i) == 0.0) return false;
    Eigen::MatrixXd inverse = m.triangularView<Eigen::Lower>().solve(Eigen::MatrixXd::Identity(rows_, cols_));
    m = inverse;
    return true;
}

matrix_ge operator*(const matrix_ge& a, const matrix_ge& b) {
    matrix_ge product(a.first_row(), a.first_row() + a.rows() - 1, b.first_col(), b.first_col() + b.cols() - 1);
    product.eigen().noalias() = a.eigen() * b.eigen();
    return product;
}

matrix_sy operator*(double s, const matrix_sy& m) {
    matrix_sy scaled = m;
    scaled.eigen() *= s;
    return scaled;
}

vector_d operator-(const vector_d& a, const vector_d& b) {
    vector_d difference(a.first(), a.last());
    difference.eigen() = a.eigen() - b.eigen();
    return difference;
}

namespace {

template <int R, int C>
void propagate_fixed(const matrix_ge& A, const matrix_sy& S, matrix_sy& out) {
    const Eigen::Matrix<double, R, C> a = A.eigen();
    const Eigen::Matrix<double, C, C> s = S.eigen();
    const Eigen::Matrix<double, R, C> as = a * s;
    const Eigen::Matrix<double, R, R> product = as * a.transpose();
    out.eigen() = product;
}

}  // namespace

matrix_sy& BLAS_g::ge_sy_di(const matrix_ge& A, const matrix_sy& S, matrix_sy& out) const {
    if (out.rows() != A.rows()) out = matrix_sy(A.first_row(), A.first_row() + A.rows() - 1, A.first_row(),
                                                A.first_row() + A.rows() - 1);
    // The 3×3 and 9×9 cases of the per-epoch paths go through fixed-size types: no heap temporaries.
    if (A.rows() == 3 && A.cols() == 3) {
        propagate_fixed<3, 3>(A, S, out);
    } else if (A.rows() == 9 && A.cols() == 9) {
        propagate_fixed<9, 9>(A, S, out);
    } else {
        const Eigen::MatrixXd product = A.eigen() * S.eigen() * A.eigen().transpose();
        out.eigen() = product;
    }
    // Rounding leaves the two triangles a few ulps apart; a symmetric matrix must hold equal ones.
    auto m = out.eigen();
    for (int c = 0; c < m.cols(); ++c)
        for (int r = c + 1; r < m.rows(); ++r) m(r, c) = m(c, r) = 0.5 * (m(r, c) + m(c, r));
    return out;
}

bool BLAS_g::cholesky(const matrix_sy& S, double tolerance, matrix_lt& L) const {
    const int n = S.rows();
    if (L.rows() != n) L = matrix_lt(S.first_row(), S.first_row() + n - 1, S.first_col(), S.first_col() + n - 1);
    Eigen::LLT<Eigen::MatrixXd> llt(S.eigen());
    if (llt.info() != Eigen::Success) return false;
    Eigen::MatrixXd lower = llt.matrixL();
    for (int i = 0; i < n; ++i)
        if (lower(i, i) <= tolerance) return false;
    L.eigen() = lower;
    return true;
}

double d_gammq(double a, double x) { return boost::math::gamma_q(a, x); }
