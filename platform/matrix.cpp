/*
 * Implements the vector and matrix types indexed from arbitrary origins: storage holding up to 81
 * doubles inline, construction, transposition, products and covariance propagation. Each operation
 * views the column-major storage through Eigen maps. For 3×3 shapes, and 9×9 in covariance
 * propagation, it uses fixed-size maps so the per-epoch work allocates nothing; other shapes fall
 * back to dynamic Eigen expressions.
 */
#include "matrix.h"

#include <cmath>
#include <utility>

// A negative count becomes 0. Only counts above 81 allocate on the heap, and the heap buffer, once
// non-empty, is what data() returns.
dense_storage::dense_storage(int count) : count_(count < 0 ? 0 : count) {
    if (count_ > inline_capacity) heap_.assign(static_cast<std::size_t>(count_), 0.0);
}

dense_storage::dense_storage(const dense_storage& other) : count_(other.count_), heap_(other.heap_) {
    // An inline source has its array copied; for a heap source the vector copy is enough.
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

namespace {

// The 3×3 shapes of the per-epoch paths go through fixed-size maps: no heap, no general kernels.
using map3 = Eigen::Map<Eigen::Matrix3d>;
using const_map3 = Eigen::Map<const Eigen::Matrix3d>;

bool is_3x3(const matrix_base& m) { return m.rows() == 3 && m.cols() == 3; }

}  // namespace

// There is no clamp here: dense_storage turns a negative count into an empty vector.
vector_d::vector_d(int first, int last) : first_(first), values_(last - first + 1) {}

matrix_base::matrix_base(int first_row, int last_row, int first_col, int last_col)
    : first_row_(first_row),
      first_col_(first_col),
      rows_(last_row - first_row + 1 < 0 ? 0 : last_row - first_row + 1),
      cols_(last_col - first_col + 1 < 0 ? 0 : last_col - first_col + 1),
      values_(rows_ * cols_) {}

void matrix_ge::transpose() {
    if (is_3x3(*this)) {
        // A 3×3 matrix keeps its shape, so only the index origins swap.
        map3(values_.data()).transposeInPlace();
        std::swap(first_row_, first_col_);
        return;
    }
    // Example: rows 1..2 and columns 1..3 become rows 1..3 and columns 1..2; the shape changes, so
    // the result is built in a new matrix.
    matrix_ge t(first_col_, first_col_ + cols_ - 1, first_row_, first_row_ + rows_ - 1);
    t.eigen() = eigen().transpose();
    *this = t;
}

void matrix_ge::transpose_times(const vector_d& v, vector_d& out) const {
    if (is_3x3(*this) && v.size() == 3 && out.size() == 3) {
        Eigen::Map<Eigen::Vector3d>(out.eigen().data()) =
            const_map3(values_.data()).transpose() * Eigen::Map<const Eigen::Vector3d>(v.eigen().data());
        return;
    }
    out.eigen().noalias() = eigen().transpose() * v.eigen();
}

matrix_ge operator*(const matrix_ge& a, const matrix_ge& b) {
    matrix_ge product(a.first_row(), a.first_row() + a.rows() - 1, b.first_col(), b.first_col() + b.cols() - 1);
    if (is_3x3(a) && is_3x3(b)) {
        map3(product.eigen().data()) = const_map3(a.eigen().data()) * const_map3(b.eigen().data());
    } else {
        product.eigen().noalias() = a.eigen() * b.eigen();
    }
    return product;
}

namespace {

template <int R, int C>
void propagate_fixed(const matrix_ge& A, const matrix_sy& S, matrix_sy& out) {
    const Eigen::Matrix<double, R, C> a = A.eigen();
    // A product assigned is evaluated before out is written: out may be S itself.
    Eigen::Map<Eigen::Matrix<double, R, R>>(out.eigen().data()) =
        a * Eigen::Map<const Eigen::Matrix<double, C, C>>(S.eigen().data()) * a.transpose();
}

}  // namespace

matrix_sy& BLAS_g::propagate_covariance(const matrix_ge& A, const matrix_sy& S, matrix_sy& out) const {
    // out is rebuilt only when its row count differs from A's, and it then takes A's row range on
    // both axes.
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
