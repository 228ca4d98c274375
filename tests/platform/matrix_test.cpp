/*
 * Exercises the one-based matrix types. vector_d, matrix_ge, matrix_sy and random_var take a first
 * and last index for each dimension and keep their elements in Eigen's column-major order, reached
 * through eigen(). The tests cover transposition, products, and A·S·Aᵀ covariance propagation
 * through BLAS_g. The Eigen helpers positive_definite_factor, invert_symmetric and
 * invert_lower_triangular are checked against hand-worked results, and they must leave their
 * output untouched when they refuse. The last test checks that sizes up to 9 keep their elements
 * inside the object and that larger sizes work from a heap buffer.
 */
#include "matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds an n×n matrix indexed 1..n from values listed row by row; the list must hold at least n²
// values, because the iterator is advanced unchecked.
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
    // The data pointer lies inside the object exactly when its address falls in [object address,
    // object address + sizeof(T)).
    return p >= begin && p < begin + sizeof(T);
}

TEST(matrix, indexing_is_one_based_and_column_major_in_eigen) {
    vector_d v(1, 3);
    // The comma operator makes both assignments; v(2) is never written, so the next checks show
    // the zero fill.
    v(1) = 10.0, v(3) = 30.0;
    EXPECT_EQ(v.first(), 1);
    EXPECT_EQ(v.last(), 3);
    // eigen() indexes from zero, so v(1) appears at eigen()(0).
    EXPECT_EQ(v.eigen()(0), 10.0);
    EXPECT_EQ(v.eigen()(1), 0.0);  // zero-filled
    EXPECT_EQ(v.eigen()(2), 30.0);

    matrix_ge m(1, 2, 1, 3);
    m(1, 3) = 13.0, m(2, 1) = 21.0;
    EXPECT_EQ(m.rows(), 2);
    EXPECT_EQ(m.cols(), 3);
    // One-based (1, 3) lands at zero-based (0, 2) of the Eigen matrix.
    EXPECT_EQ(m.eigen()(0, 2), 13.0);
    EXPECT_EQ(m.eigen()(1, 0), 21.0);
}

TEST(matrix, transpose_swaps_elements_and_index_ranges) {
    matrix_ge m(1, 2, 1, 3);
    const double values[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c) m(r, c) = values[r - 1][c - 1];
    // The transpose is taken on a copy so that m stays 2×3 for the transpose_times check below.
    matrix_ge t = m;
    t.transpose();
    ASSERT_EQ(t.rows(), 3);
    ASSERT_EQ(t.cols(), 2);
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(t(c, r), values[r - 1][c - 1]);

    // mᵀ·(1, 1) = column sums of m.
    vector_d ones(1, 2), out(1, 3);
    ones(1) = ones(2) = 1.0;
    // Column sums of m: 1 + 4, 2 + 5 and 3 + 6.
    m.transpose_times(ones, out);
    EXPECT_EQ(out(1), 5.0);
    EXPECT_EQ(out(2), 7.0);
    EXPECT_EQ(out(3), 9.0);
}

TEST(matrix, product_of_general_matrices) {
    // B is the swap matrix, so A·B exchanges A's columns: [1 2; 3 4] becomes [2 1; 4 3].
    const auto A = make<matrix_ge>(2, {1, 2, 3, 4});
    const auto B = make<matrix_ge>(2, {0, 1, 1, 0});
    const matrix_ge AB = A * B;
    EXPECT_EQ(AB(1, 1), 2.0);
    EXPECT_EQ(AB(1, 2), 1.0);
    EXPECT_EQ(AB(2, 1), 4.0);
    EXPECT_EQ(AB(2, 2), 3.0);
}

TEST(matrix, propagate_covariance_gives_A_S_At) {
    // [1 2; 0 1]·diag(1, 2)·[1 0; 2 1] = [9 4; 4 2], by hand.
    const auto A = make<matrix_ge>(2, {1, 2, 0, 1});
    const auto S = make<matrix_sy>(2, {1, 0, 0, 2});
    matrix_sy out(1, 2, 1, 2);
    BLAS_g().propagate_covariance(A, S, out);
    EXPECT_EQ(out(1, 1), 9.0);
    EXPECT_EQ(out(1, 2), 4.0);
    EXPECT_EQ(out(2, 1), 4.0);
    EXPECT_EQ(out(2, 2), 2.0);

    // In place (out is the input covariance), as the frame conversion does.
    matrix_sy P = S;
    // With P as both input and output, the result must match the separate-output call, so the
    // routine cannot depend on rereading P after it writes it.
    BLAS_g().propagate_covariance(A, P, P);
    EXPECT_TRUE(P.eigen().isApprox(out.eigen()));

    // A rotated covariance stays exactly symmetric (rounding used to leave the triangles a few ulps apart).
    const double c = std::cos(0.7), s = std::sin(0.7);
    const auto R = make<matrix_ge>(3, {c, -s, 0, s, c, 0, 0, 0, 1});
    const auto C = make<matrix_sy>(3, {4, 0.3, 0.1, 0.3, 2, -0.2, 0.1, -0.2, 1});
    matrix_sy rotated(1, 3, 1, 3);
    BLAS_g().propagate_covariance(R, C, rotated);
    // Exact equality of the two triangles is demanded, not approximate equality.
    EXPECT_EQ(rotated.eigen(), rotated.eigen().transpose());
    // A rotation keeps the trace: 4 + 2 + 1 = 7.
    EXPECT_NEAR(rotated.eigen().trace(), 7.0, 1e-14);
    matrix_sy in_place = C;
    BLAS_g().propagate_covariance(R, in_place, in_place);
    EXPECT_TRUE(in_place.eigen().isApprox(rotated.eigen(), 1e-15));
}

TEST(matrix, positive_definite_factor_gives_the_factor_or_refuses) {
    // [4 2; 2 3] = L·Lᵀ with L = [2 0; 1 √2], by hand.
    Eigen::Matrix2d L2 = Eigen::Matrix2d::Constant(-1.0);
    ASSERT_TRUE(positive_definite_factor(Eigen::Matrix2d{{4, 2}, {2, 3}}, L2));
    EXPECT_DOUBLE_EQ(L2(0, 0), 2.0);
    EXPECT_DOUBLE_EQ(L2(1, 0), 1.0);
    EXPECT_DOUBLE_EQ(L2(1, 1), std::sqrt(2.0));
    EXPECT_EQ(L2(0, 1), 0.0);

    const Eigen::Matrix3d S3{{4, 0.3, 0.1}, {0.3, 2, -0.2}, {0.1, -0.2, 1}};
    Eigen::Matrix3d L3;
    ASSERT_TRUE(positive_definite_factor(S3, L3));
    EXPECT_TRUE((L3 * L3.transpose()).isApprox(S3, 1e-15));
    Eigen::MatrixXd L_dynamic;
    ASSERT_TRUE(positive_definite_factor(Eigen::MatrixXd(S3), L_dynamic));
    EXPECT_EQ(L_dynamic, Eigen::MatrixXd(L3));

    // Relative: the σ of 0.1 mm with a correlation of 1 − 1e-9 of a real receiver's file is positive
    // definite (its second pivot is 2e-9 of the variance); a correlation of 1 − 1e-13 is not.
    const auto correlated = [](double sigma, double rho) {
        // Builds σ²·[1 ρ 0; ρ 1 0; 0 0 1]: North and East correlated by ρ, the third axis
        // independent.
        return Eigen::Matrix3d{{sigma * sigma, rho * sigma * sigma, 0},
                               {rho * sigma * sigma, sigma * sigma, 0},
                               {0, 0, sigma * sigma}};
    };
    const double scales[] = {1e-8, 1.0, 1e6};
    for (const double scale : scales) {
        // Scaling by 1e-8, 1 and 1e6 must not change either verdict, so any fixed absolute
        // threshold on the pivot would fail at one of these scales.
        EXPECT_TRUE(positive_definite_factor(Eigen::Matrix3d(scale * correlated(1e-4, 1 - 1e-9)), L3)) << scale;
        EXPECT_FALSE(positive_definite_factor(Eigen::Matrix3d(scale * correlated(1e-4, 1 - 1e-13)), L3)) << scale;
    }

    struct refused_case {
        const char* what;
        Eigen::Matrix2d S;
    };
    const double nan = std::nan("");
    const refused_case refused[] = {
        {"indefinite", Eigen::Matrix2d{{1, 2}, {2, 1}}},     {"singular", Eigen::Matrix2d{{1, 1}, {1, 1}}},
        {"negative", Eigen::Matrix2d{{-1, 0}, {0, 1}}},      {"zero variance", Eigen::Matrix2d{{1, 0}, {0, 0}}},
        {"not a number", Eigen::Matrix2d{{1, 0}, {0, nan}}}, {"infinite", Eigen::Matrix2d{{HUGE_VAL, 0}, {0, 1}}},
    };
    for (const auto& c : refused) {
        // The prefill of 7 exposes any partial write made before the refusal.
        Eigen::Matrix2d L = Eigen::Matrix2d::Constant(7.0);
        EXPECT_FALSE(positive_definite_factor(c.S, L)) << c.what;
        EXPECT_EQ(L, Eigen::Matrix2d::Constant(7.0)) << c.what << ": left unchanged";
    }
}

TEST(matrix, inversion_of_symmetric_and_lower_triangular) {
    // [2 1; 1 2]⁻¹ = [2 −1; −1 2] / 3.
    Eigen::Matrix2d S;
    S << 2, 1, 1, 2;
    // invert_symmetric works in place and reports success.
    ASSERT_TRUE(invert_symmetric(S));
    EXPECT_DOUBLE_EQ(S(0, 0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(S(0, 1), -1.0 / 3.0);
    EXPECT_DOUBLE_EQ(S(1, 0), -1.0 / 3.0);
    EXPECT_DOUBLE_EQ(S(1, 1), 2.0 / 3.0);

    Eigen::Matrix2d singular;
    singular << 1, 2, 2, 4;
    EXPECT_FALSE(invert_symmetric(singular));
    // 1·4 − 2·2 = 0, so the matrix is singular; its value must survive the refusal.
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
    // A zero on the diagonal leaves the triangular inverse undefined.
    EXPECT_FALSE(invert_lower_triangular(zero_diagonal));
}

// Size 9 is the case that must keep its elements inside the object; a copy must keep them inline
// too.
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
    // At 12×12 the elements move to the heap, and copies still carry them.
    EXPECT_FALSE(stored_inline(big, big.eigen().data()));
}

}  // namespace
