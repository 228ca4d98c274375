#include "matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

template <typename M>
M make(int n, std::initializer_list<double> row_major) {
    M m(1, n, 1, n);
    auto it = row_major.begin();
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c) m(r, c) = *it++;
    return m;
}

// True when the object's elements live inside the object itself (no heap buffer).
template <typename T>
bool stored_inline(const T& object, const double* data) {
    const auto* begin = reinterpret_cast<const char*>(&object);
    const auto* p = reinterpret_cast<const char*>(data);
    return p >= begin && p < begin + sizeof(T);
}

TEST(matrix, indexing_is_one_based_and_column_major_in_eigen) {
    vector_d v(1, 3);
    v(1) = 10.0, v(3) = 30.0;
    EXPECT_EQ(v.first(), 1);
    EXPECT_EQ(v.last(), 3);
    EXPECT_EQ(v.eigen()(0), 10.0);
    EXPECT_EQ(v.eigen()(1), 0.0);  // zero-filled
    EXPECT_EQ(v.eigen()(2), 30.0);

    matrix_ge m(1, 2, 1, 3);
    m(1, 3) = 13.0, m(2, 1) = 21.0;
    EXPECT_EQ(m.rows(), 2);
    EXPECT_EQ(m.cols(), 3);
    EXPECT_EQ(m.eigen()(0, 2), 13.0);
    EXPECT_EQ(m.eigen()(1, 0), 21.0);
}

TEST(matrix, transpose_swaps_elements_and_index_ranges) {
    matrix_ge m(1, 2, 1, 3);
    const double values[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c) m(r, c) = values[r - 1][c - 1];
    matrix_ge t = m;
    t.transpose();
    ASSERT_EQ(t.rows(), 3);
    ASSERT_EQ(t.cols(), 2);
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(t(c, r), values[r - 1][c - 1]);

    // mᵀ·(1, 1) = column sums of m.
    vector_d ones(1, 2), out(1, 3);
    ones(1) = ones(2) = 1.0;
    m.transpose_times(ones, out);
    EXPECT_EQ(out(1), 5.0);
    EXPECT_EQ(out(2), 7.0);
    EXPECT_EQ(out(3), 9.0);
}

TEST(matrix, product_of_general_matrices) {
    const auto A = make<matrix_ge>(2, {1, 2, 3, 4});
    const auto B = make<matrix_ge>(2, {0, 1, 1, 0});
    const matrix_ge AB = A * B;
    EXPECT_EQ(AB(1, 1), 2.0);
    EXPECT_EQ(AB(1, 2), 1.0);
    EXPECT_EQ(AB(2, 1), 4.0);
    EXPECT_EQ(AB(2, 2), 3.0);
}

TEST(matrix, ge_sy_di_propagates_covariance) {
    // [1 2; 0 1]·diag(1, 2)·[1 0; 2 1] = [9 4; 4 2], by hand.
    const auto A = make<matrix_ge>(2, {1, 2, 0, 1});
    const auto S = make<matrix_sy>(2, {1, 0, 0, 2});
    matrix_sy out(1, 2, 1, 2);
    BLAS_g().ge_sy_di(A, S, out);
    EXPECT_EQ(out(1, 1), 9.0);
    EXPECT_EQ(out(1, 2), 4.0);
    EXPECT_EQ(out(2, 1), 4.0);
    EXPECT_EQ(out(2, 2), 2.0);

    // In place (out is the input covariance), as the frame conversion does.
    matrix_sy P = S;
    BLAS_g().ge_sy_di(A, P, P);
    EXPECT_TRUE(P.eigen().isApprox(out.eigen()));

    // A rotated covariance stays exactly symmetric (rounding used to leave the triangles a few ulps apart).
    const double c = std::cos(0.7), s = std::sin(0.7);
    const auto R = make<matrix_ge>(3, {c, -s, 0, s, c, 0, 0, 0, 1});
    const auto C = make<matrix_sy>(3, {4, 0.3, 0.1, 0.3, 2, -0.2, 0.1, -0.2, 1});
    matrix_sy rotated(1, 3, 1, 3);
    BLAS_g().ge_sy_di(R, C, rotated);
    EXPECT_EQ(rotated.eigen(), rotated.eigen().transpose());
    EXPECT_NEAR(rotated.eigen().trace(), 7.0, 1e-14);
    matrix_sy in_place = C;
    BLAS_g().ge_sy_di(R, in_place, in_place);
    EXPECT_TRUE(in_place.eigen().isApprox(rotated.eigen(), 1e-15));
}

TEST(matrix, cholesky_factors_positive_definite_and_refuses_others) {
    // [4 2; 2 3] = L·Lᵀ with L = [2 0; 1 √2], by hand.
    Eigen::Matrix2d L = Eigen::Matrix2d::Constant(7.0);
    ASSERT_TRUE(cholesky_factor(make<matrix_sy>(2, {4, 2, 2, 3}).eigen().topLeftCorner<2, 2>().eval(), 1e-6, L));
    EXPECT_DOUBLE_EQ(L(0, 0), 2.0);
    EXPECT_DOUBLE_EQ(L(1, 0), 1.0);
    EXPECT_DOUBLE_EQ(L(1, 1), std::sqrt(2.0));
    EXPECT_EQ(L(0, 1), 0.0);

    const Eigen::Matrix3d S3 = make<matrix_sy>(3, {4, 0.3, 0.1, 0.3, 2, -0.2, 0.1, -0.2, 1}).eigen();
    Eigen::Matrix3d L3;
    ASSERT_TRUE(cholesky_factor(S3, 1e-6, L3));
    EXPECT_TRUE((L3 * L3.transpose()).isApprox(S3, 1e-15));

    struct refused_case {
        const char* what;
        Eigen::Matrix2d S;
    };
    const refused_case refused[] = {
        {"indefinite", (Eigen::Matrix2d() << 1, 2, 2, 1).finished()},
        {"singular", (Eigen::Matrix2d() << 1, 1, 1, 1).finished()},
        {"negative", (Eigen::Matrix2d() << -1, 0, 0, 1).finished()},
        {"pivot below tolerance", (Eigen::Matrix2d() << 1, 0, 0, 1e-14).finished()},
    };
    for (const auto& c : refused) {
        Eigen::Matrix2d unchanged = Eigen::Matrix2d::Constant(7.0);
        EXPECT_FALSE(cholesky_factor(c.S, 1e-6, unchanged)) << c.what;
        EXPECT_EQ(unchanged, Eigen::Matrix2d::Constant(7.0)) << c.what;
    }
}

TEST(matrix, inversion_of_symmetric_and_lower_triangular) {
    // [2 1; 1 2]⁻¹ = [2 −1; −1 2] / 3.
    Eigen::Matrix2d S;
    S << 2, 1, 1, 2;
    ASSERT_TRUE(invert_symmetric(S));
    EXPECT_DOUBLE_EQ(S(0, 0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(S(0, 1), -1.0 / 3.0);
    EXPECT_DOUBLE_EQ(S(1, 0), -1.0 / 3.0);
    EXPECT_DOUBLE_EQ(S(1, 1), 2.0 / 3.0);

    Eigen::Matrix2d singular;
    singular << 1, 2, 2, 4;
    EXPECT_FALSE(invert_symmetric(singular));
    EXPECT_EQ(singular(1, 1), 4.0);  // left unchanged

    // [2 0; 1 4]⁻¹ = [0.5 0; −0.125 0.25].
    Eigen::Matrix2d L;
    L << 2, 0, 1, 4;
    ASSERT_TRUE(invert_lower_triangular(L));
    EXPECT_DOUBLE_EQ(L(0, 0), 0.5);
    EXPECT_DOUBLE_EQ(L(1, 0), -0.125);
    EXPECT_DOUBLE_EQ(L(1, 1), 0.25);
    EXPECT_EQ(L(0, 1), 0.0);

    Eigen::Matrix2d zero_diagonal;
    zero_diagonal << 2, 0, 1, 0;
    EXPECT_FALSE(invert_lower_triangular(zero_diagonal));
}

TEST(matrix, sizes_of_the_epoch_paths_stay_off_the_heap) {
    const vector_d v9(1, 9);
    const matrix_sy P9(1, 9, 1, 9);
    const random_var rv(1, 9);
    EXPECT_TRUE(stored_inline(v9, v9.eigen().data()));
    EXPECT_TRUE(stored_inline(P9, P9.eigen().data()));
    EXPECT_TRUE(stored_inline(rv, rv.covariance.eigen().data()));
    const matrix_sy copy = P9;
    EXPECT_TRUE(stored_inline(copy, copy.eigen().data()));

    // Larger sizes still work, from a heap buffer.
    matrix_sy big(1, 12, 1, 12);
    big(12, 12) = 1.5;
    const matrix_sy big_copy = big;
    EXPECT_EQ(big_copy(12, 12), 1.5);
    EXPECT_FALSE(stored_inline(big, big.eigen().data()));
}

// χ² upper tails. Q(1, x) = e^(−x) and Q(5, x) = e^(−x)·Σₖ₌₀⁴ xᵏ/k! exactly; Q(1/2, x) = erfc(√x).
TEST(matrix, d_gammq_gives_chi_square_upper_tail) {
    struct tail_case {
        double degrees, chi2, expected, tolerance;
    };
    const tail_case cases[] = {
        {2, 5.991, std::exp(-5.991 / 2), 1e-15},  // P(χ²₂ > 5.991) ≈ 0.05
        {2, 0.0, 1.0, 0.0},
        {10, 4.0, 7.0 * std::exp(-2.0), 1e-15},  // Q(5, 2) = 0.9473469826562889
        {1, 3.841, std::erfc(std::sqrt(3.841 / 2)), 1e-15},
        {3, 7.815, 0.0499939029748839, 1e-13},  // tabulated 5 % point of χ²₃; value from mpmath
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(d_gammq(c.degrees / 2, c.chi2 / 2), c.expected, c.tolerance)
            << "k " << c.degrees << " chi2 " << c.chi2;
    }
    EXPECT_NEAR(d_gammq(1.0, 5.991 / 2), 0.05, 1e-4);
}

}  // namespace
