/*
 * Tests the geodesy conversions against values fixed in advance and against one another. Known
 * points and vehicle states check the forward and inverse geodetic maps, and finite differences
 * check their Jacobians. Frame, attitude and rotation-vector maps are checked on axes known by
 * inspection and by round trips, including gimbal lock and rotations near π. The last test
 * propagates a full 9×9 covariance through XYZ_vXYZ_exp_to_LPh_vENh_hpr and compares it with
 * J·P·Jᵀ, where J is a numeric Jacobian of the same call's mean.
 */
#include "geodesy.h"

#include <gtest/gtest.h>

#include <Eigen/LU>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;

// Builds a vector_d indexed from 1, since the loop fills v(1) to v(n): vec({a, b, c}) gives v(1) =
// a and v(3) = c, the form every geodesy input here takes.
vector_d vec(std::initializer_list<double> values) {
    vector_d v(1, static_cast<int>(values.size()));
    int i = 1;
    for (double x : values) v(i++) = x;
    return v;
}

matrix_ge mat3() { return matrix_ge(1, 3, 1, 3); }

// Largest element-wise difference of two rotations (the natural error measure near gimbal lock).
double rotation_distance(const matrix_ge& A, const matrix_ge& B) {
    return (A.eigen() - B.eigen()).cwiseAbs().maxCoeff();
}

// Angle difference wrapped into (−π, π].
double angle_diff(double a, double b) { return std::remainder(a - b, 2.0 * pi); }

// (λ, φ, h, vE, vN, vU, heading, pitch, roll) of an ECEF state; the mean part of the covariance mapping.
vector_d geodetic_mean(const vector_d& state) {
    // Only the mean is set, and the covariance the call writes to out is dropped, so finite
    // differences of this function see the mean mapping alone.
    random_var in(1, 9), out(1, 9);
    in.mean = state;
    geodesy().XYZ_vXYZ_exp_to_LPh_vENh_hpr(wgs84::a, wgs84::b, wgs84::e2, in, out);
    return out.mean;
}

// Geodetic points and their ECEF coordinates. Expected values computed with mpmath at 40 digits from the
// textbook ellipsoid formulas X = (N+h)cosφcosλ, Y = (N+h)cosφsinλ, Z = (N(1−e²)+h)sinφ, N = a/√(1−e²sin²φ),
// with the WGS84 a and e² of wgs84::; the equator and pole cases are exact (a, a+h, b).
struct geodetic_point {
    double lat_deg, lon_deg, h, X, Y, Z;
};
// Rows cover the equator at 0° and 90° longitude, the North pole, mid latitudes in both
// hemispheres, a negative height, and a point 0.1° from the South pole beside the ±180° meridian.
// At the equator N = a, so the first row's X is a itself.
const geodetic_point known_points[] = {
    {0.0, 0.0, 0.0, 6378137.0, 0.0, 0.0},
    {0.0, 90.0, 100.0, 0.0, 6378237.0, 0.0},
    {90.0, 0.0, 0.0, 0.0, 0.0, 6356752.3142449993},
    {45.0, 45.0, 1000.0, 3194919.1450606191, 3194919.1450606191, 4488055.5156469154},
    {-33.8568, 151.2153, 50.0, -4647005.0283832881, 2553096.9136593864, -3533294.9834468840},
    {60.5, -120.25, -25.0, -1586246.5128865410, -2719981.8177869586, 5528098.6431813177},
    {-89.9, -179.5, 3000.0, -11174.202660105209, -97.515789281883328, -6359742.5625398738},
};

TEST(geodesy, lph_to_xyz_matches_known_points_to_the_millimetre) {
    const geodesy g;
    for (const auto& p : known_points) {
        SCOPED_TRACE(testing::Message() << "lat " << p.lat_deg << " lon " << p.lon_deg << " h " << p.h);
        vector_d xyz(1, 3);
        matrix_ge J = mat3();
        // lph_to_xyz takes (λ, φ, h) in that order, in radians and metres, and reports success
        // through its return value; the Jacobian it fills is checked in a later test.
        ASSERT_TRUE(
            g.lph_to_xyz(wgs84::a, wgs84::b, wgs84::e2, vec({p.lon_deg * deg, p.lat_deg * deg, p.h}), xyz, J));
        EXPECT_NEAR(xyz(1), p.X, 1e-3);
        EXPECT_NEAR(xyz(2), p.Y, 1e-3);
        EXPECT_NEAR(xyz(3), p.Z, 1e-3);
    }
}

TEST(geodesy, xyz_to_lph_recovers_known_points) {
    const geodesy g;
    for (const auto& p : known_points) {
        SCOPED_TRACE(testing::Message() << "lat " << p.lat_deg << " lon " << p.lon_deg << " h " << p.h);
        vector_d lph(1, 3);
        matrix_ge R = mat3();
        // xyz_to_lph needs only a and e², not b. A tolerance of 1e-11 rad on the angles is about
        // 0.064 mm on the surface (6.378e6 m × 1e-11).
        ASSERT_TRUE(g.xyz_to_lph(wgs84::a, wgs84::e2, vec({p.X, p.Y, p.Z}), lph, R));
        if (std::abs(p.lat_deg) < 90.0) {  // λ is undefined at a pole
            EXPECT_NEAR(lph(1), p.lon_deg * deg, 1e-11);
        }
        EXPECT_NEAR(lph(2), p.lat_deg * deg, 1e-11);
        EXPECT_NEAR(lph(3), p.h, 1e-6);
    }
}

TEST(geodesy, jacobians_of_lph_to_xyz_and_xyz_to_lph_match_finite_differences) {
    const geodesy g;
    // A step of 1e-7 rad moves the point by about 0.64 m on the surface, comparable to the 1 m
    // step in height.
    const double steps[] = {1e-7, 1e-7, 1.0};  // rad, rad, m
    for (const auto& p : known_points) {
        // Poles are skipped: with cosφ = 0, X and Y vanish for every λ and Z does not depend on λ,
        // so the λ column of J is zero and J has no inverse to compare with.
        if (std::abs(p.lat_deg) >= 90.0) continue;
        SCOPED_TRACE(testing::Message() << "lat " << p.lat_deg << " lon " << p.lon_deg);
        const vector_d lph = vec({p.lon_deg * deg, p.lat_deg * deg, p.h});
        vector_d xyz(1, 3), plus(1, 3), minus(1, 3);
        matrix_ge J = mat3(), unused = mat3();
        g.lph_to_xyz(wgs84::a, wgs84::b, wgs84::e2, lph, xyz, J);
        for (int c = 1; c <= 3; ++c) {
            vector_d lp = lph, lm = lph;
            lp(c) += steps[c - 1];
            lm(c) -= steps[c - 1];
            g.lph_to_xyz(wgs84::a, wgs84::b, wgs84::e2, lp, plus, unused);
            g.lph_to_xyz(wgs84::a, wgs84::b, wgs84::e2, lm, minus, unused);
            for (int r = 1; r <= 3; ++r) {
                const double numeric = (plus(r) - minus(r)) / (2.0 * steps[c - 1]);
                EXPECT_NEAR(J(r, c), numeric, 1e-6 * (1.0 + std::abs(numeric))) << "row " << r << " col " << c;
            }
        }
        // The inverse direction is the matrix inverse of the forward Jacobian.
        vector_d back(1, 3);
        matrix_ge Jinv = mat3();
        g.xyz_to_lph(wgs84::a, wgs84::e2, xyz, back, Jinv);
        const Eigen::Matrix3d expected_inverse = Eigen::Matrix3d(J.eigen()).inverse();
        EXPECT_TRUE(Jinv.eigen().isApprox(expected_inverse, 1e-12)) << Jinv.eigen() << "\n" << expected_inverse;
    }
}

// Local frames at points where the axes are known by inspection (columns in ECEF components).
TEST(geodesy, local_frames_at_equator_and_pole) {
    struct frame_case {
        double lon_deg, lat_deg;
        double east[3], north[3], up[3];
    };
    // Expected columns in ECEF: at longitude 90° on the equator, Up is +Y and East is −X. At the
    // poles, taken along the 0° meridian, North is −X at the North pole and +X at the South pole,
    // and Up is ±Z.
    const frame_case cases[] = {
        {0.0, 0.0, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},     {90.0, 0.0, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {180.0, 0.0, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}, {0.0, 90.0, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {0.0, -90.0, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    const geodesy g;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lon " << c.lon_deg << " lat " << c.lat_deg);
        matrix_ge enu = mat3(), ned = mat3();
        // Lenu columns are East, North, Up; Lned columns are North, East, Down, so each Lned
        // column is checked against the ENU table with Down = −Up.
        g.lp_to_ECEF_r_Lenu(c.lon_deg * deg, c.lat_deg * deg, enu);
        g.lp_to_ECEF_r_Lned(c.lon_deg * deg, c.lat_deg * deg, ned);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(enu(i + 1, 1), c.east[i], 1e-15);
            EXPECT_NEAR(enu(i + 1, 2), c.north[i], 1e-15);
            EXPECT_NEAR(enu(i + 1, 3), c.up[i], 1e-15);
            EXPECT_NEAR(ned(i + 1, 1), c.north[i], 1e-15);
            EXPECT_NEAR(ned(i + 1, 2), c.east[i], 1e-15);
            EXPECT_NEAR(ned(i + 1, 3), -c.up[i], 1e-15);
        }
    }
    // NED (N, E, D) = (1, 2, 3) is ENU (2, 1, −3).
    matrix_ge R = mat3();
    g.Lenu_r_Lned(R);
    const Eigen::Vector3d enu = R.eigen() * Eigen::Vector3d(1, 2, 3);
    EXPECT_EQ(enu, Eigen::Vector3d(2, 1, -3));
}

// Body axes (forward, right, down) seen in NED for simple attitudes: the expected directions follow from
// the meaning of heading (clockwise from North), pitch (nose up) and roll (right wing down).
TEST(geodesy, hpr_rotation_moves_body_axes_as_expected) {
    struct axis_case {
        double heading_deg, pitch_deg, roll_deg;
        double forward[3], right[3];
    };
    // Columns 1 and 2 of R are the forward and right axes in NED. For heading 90° and pitch 30°,
    // forward points East and up: (0, cos30°, −sin30°) = (0, 0.866, −0.5), since up is negative
    // Down.
    const axis_case cases[] = {
        {0, 0, 0, {1, 0, 0}, {0, 1, 0}},
        {90, 0, 0, {0, 1, 0}, {-1, 0, 0}},
        {180, 0, 0, {-1, 0, 0}, {0, -1, 0}},
        {0, 90, 0, {0, 0, -1}, {0, 1, 0}},
        {0, 0, 90, {1, 0, 0}, {0, 0, 1}},
        {90, 0, 90, {0, 1, 0}, {0, 0, 1}},
        {90, 30, 0, {0, std::cos(30 * deg), -0.5}, {-1, 0, 0}},
    };
    const geodesy g;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hpr " << c.heading_deg << " " << c.pitch_deg << " " << c.roll_deg);
        matrix_ge R = mat3(), Rv = mat3();
        // The scalar and vector overloads must agree bit for bit, as EXPECT_EQ compares the
        // matrices exactly.
        g.hpr_to_Lned_r_Bfrd(c.heading_deg * deg, c.pitch_deg * deg, c.roll_deg * deg, R);
        g.hpr_to_Lned_r_Bfrd(vec({c.heading_deg * deg, c.pitch_deg * deg, c.roll_deg * deg}), Rv);
        EXPECT_EQ(R.eigen(), Rv.eigen());
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(R(i + 1, 1), c.forward[i], 1e-15);
            EXPECT_NEAR(R(i + 1, 2), c.right[i], 1e-15);
        }
    }
}

TEST(geodesy, hpr_round_trip_including_wrap_and_near_vertical) {
    struct hpr_case {
        double heading_deg, pitch_deg, roll_deg;
    };
    // Cases include headings just either side of ±180°, a heading and roll of 180° together, and
    // pitches within 1e-7° of ±90°, where heading and roll become hard to tell apart.
    const hpr_case cases[] = {
        {0, 0, 0},         {30, 10, -5},          {-150, 60, 45},      {179.9999, 5, 1},     {-179.9999, -5, -1},
        {180, 0, 180},     {120, 89.99, 30},      {-60, -89.99, -170}, {45, 89.9999999, 10}, {-10, -89.9999999, 5},
        {90, -45, -179.5}, {0.001, 0.001, 0.001},
    };
    const geodesy g;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hpr " << c.heading_deg << " " << c.pitch_deg << " " << c.roll_deg);
        matrix_ge R = mat3(), back_R = mat3();
        g.hpr_to_Lned_r_Bfrd(c.heading_deg * deg, c.pitch_deg * deg, c.roll_deg * deg, R);
        EXPECT_TRUE((R.eigen().transpose() * R.eigen()).isIdentity(1e-14));
        EXPECT_NEAR(R.eigen().determinant(), 1.0, 1e-14);

        vector_d hpr(1, 3);
        g.Lned_r_Bfrd_to_hpr(R, hpr);
        // Lned_r_Bfrd_to_hpr must return heading and roll in (−π, π] and pitch in [−π/2, π/2], so
        // angle_diff is needed for inputs such as −179.9999° or a roll of 180°.
        EXPECT_GT(hpr(1), -pi);
        EXPECT_LE(hpr(1), pi);
        EXPECT_LE(std::abs(hpr(2)), pi / 2);
        EXPECT_GT(hpr(3), -pi);
        EXPECT_LE(hpr(3), pi);
        // Only the 89.9999999° cases pass the 89.9999 threshold; 89.99° keeps the 1e-12 tolerance.
        const double tol = std::abs(c.pitch_deg) > 89.9999 ? 1e-6 : 1e-12;  // heading/roll ill-conditioned
        EXPECT_NEAR(angle_diff(hpr(1), c.heading_deg * deg), 0.0, tol);
        EXPECT_NEAR(hpr(2), c.pitch_deg * deg, 1e-12);
        EXPECT_NEAR(angle_diff(hpr(3), c.roll_deg * deg), 0.0, tol);
        g.hpr_to_Lned_r_Bfrd(hpr, back_R);
        EXPECT_LT(rotation_distance(R, back_R), 1e-12);
    }
}

TEST(geodesy, hpr_at_exact_gimbal_lock_reproduces_the_rotation) {
    const geodesy g;
    for (double pitch : {pi / 2, -pi / 2}) {
        matrix_ge R = mat3(), back_R = mat3();
        // At exactly ±90° pitch, R fixes only a combination of heading and roll, so the test asks
        // only for finite angles and the same rotation, not for the input 40° and 25°.
        g.hpr_to_Lned_r_Bfrd(40 * deg, pitch, 25 * deg, R);
        vector_d hpr(1, 3);
        g.Lned_r_Bfrd_to_hpr(R, hpr);
        EXPECT_NEAR(hpr(2), pitch, 1e-7);
        EXPECT_TRUE(std::isfinite(hpr(1)) && std::isfinite(hpr(3)));
        g.hpr_to_Lned_r_Bfrd(hpr, back_R);
        EXPECT_LT(rotation_distance(R, back_R), 1e-12) << "pitch " << pitch;
    }
}

TEST(geodesy, exponential_of_known_rotations) {
    const geodesy g;
    // 90° about z takes x to y; 180° about x flips y and z.
    matrix_ge R = mat3();
    g.exponential(vec({0, 0, pi / 2}), R);
    EXPECT_TRUE(R.eigen().isApprox((Eigen::Matrix3d() << 0, -1, 0, 1, 0, 0, 0, 0, 1).finished(), 1e-15));
    g.exponential(vec({pi, 0, 0}), R);
    EXPECT_TRUE(R.eigen().isApprox(Eigen::Vector3d(1, -1, -1).asDiagonal().toDenseMatrix(), 1e-15));
    g.exponential(vec({0, 0, 0}), R);
    // A zero rotation vector must give the identity exactly, since isIdentity(0.0) allows no
    // difference at all.
    EXPECT_TRUE(R.eigen().isIdentity(0.0));
}

TEST(geodesy, exponential_logarithm_round_trip) {
    const double near_pi = pi - 1e-9;
    // Cases run from zero and 1e-14 rad up to 1e-9 rad short of π, about several axes; each must
    // come back to 1e-12, so logarithm must keep the axis and angle at both ends of the range.
    const double cases[][3] = {
        {0.3, -0.2, 0.1},
        {1.0, 2.0, -0.5},
        {1e-9, -2e-9, 3e-9},
        {1e-14, 0.0, 0.0},
        {0.0, 0.0, 0.0},
        {near_pi, 0.0, 0.0},
        {0.0, near_pi / std::sqrt(2.0), -near_pi / std::sqrt(2.0)},
        {near_pi * 0.6, near_pi * 0.8, 0.0},
        {0.0, 0.0, pi - 1e-4},
    };
    const geodesy g;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rv " << c[0] << " " << c[1] << " " << c[2]);
        const vector_d rv = vec({c[0], c[1], c[2]});
        matrix_ge R = mat3(), back_R = mat3();
        g.exponential(rv, R);
        EXPECT_TRUE((R.eigen().transpose() * R.eigen()).isIdentity(1e-14));
        EXPECT_NEAR(R.eigen().determinant(), 1.0, 1e-14);
        vector_d back(1, 3);
        g.logarithm(R, back);
        EXPECT_LE(back.eigen().norm(), pi + 1e-15);
        EXPECT_NEAR(back(1), c[0], 1e-12);
        EXPECT_NEAR(back(2), c[1], 1e-12);
        EXPECT_NEAR(back(3), c[2], 1e-12);
        g.exponential(back, back_R);
        EXPECT_LT(rotation_distance(R, back_R), 1e-14);
    }
    // Exactly π: the axis sign is arbitrary, but the rotation must come back.
    matrix_ge R = mat3(), back_R = mat3();
    g.exponential(vec({0, pi, 0}), R);
    vector_d back(1, 3);
    g.logarithm(R, back);
    EXPECT_NEAR(back.eigen().norm(), pi, 1e-12);
    g.exponential(back, back_R);
    EXPECT_LT(rotation_distance(R, back_R), 1e-14);
}

// ECEF states of vehicles with known geodetic position, ENU velocity and heading/pitch/roll. The ECEF
// velocity and the rotation vector of R_ecef_from_body = R_ecef_from_ned · Rz(h)·Ry(p)·Rx(r) were computed
// with mpmath at 40 digits (rotation vector from angle = acos((tr−1)/2) and the skew part).
struct vehicle_case {
    double lat_deg, lon_deg, h, vE, vN, vU, heading_deg, pitch_deg, roll_deg;
    double state[9];
};
// The first row is easy to check: at 0° latitude and longitude East is +Y, North +Z and Up +X, so
// (vE, vN, vU) = (10, 5, −1) gives the ECEF velocity (−1, 10, 5). Other rows bring a heading of
// 179.5°, a roll of −179° and a vehicle at rest.
const vehicle_case vehicles[] = {
    {0,
     0,
     0,
     10,
     5,
     -1,
     30,
     10,
     -5,
     {6378137.0, 0.0, 0.0, -1.0, 10.0, 5.0, -0.50712479448325996, -1.3815546976798355, 0.30628330262489996}},
    {45,
     45,
     1000,
     -3,
     20,
     0.5,
     179.5,
     -20,
     170,
     {3194919.1450606191, 3194919.1450606191, 4488055.5156469154, -7.6286796564403574, -11.871320343559643,
      14.495689014324224, -0.59231510533696935, 1.0166407888921268, 0.80376801157755093}},
    {-33.8568,
     151.2153,
     50,
     7,
     -7,
     2,
     -150,
     60,
     45,
     {-4647005.0283832881, 2553096.9136593864, -3533294.983446884, -1.4083262910855665, -7.2131545330407208,
      -6.927266325204429, 0.97884797662481558, 1.9429696830737993, -0.47284340087993658}},
    {60.5,
     -120.25,
     -25,
     0,
     0,
     0,
     -90,
     -45,
     -179,
     {-1586246.512886541, -2719981.8177869586, 5528098.6431813177, 0.0, 0.0, 0.0, -1.0869806077710808,
      -0.32210720206412271, 2.1913601306887686}},
};

// Copies a case's nine-number ECEF state into a 1-based vector_d: position, then velocity, then
// rotation vector.
vector_d state_of(const vehicle_case& v) {
    vector_d s(1, 9);
    for (int i = 0; i < 9; ++i) s(i + 1) = v.state[i];
    return s;
}

TEST(geodesy, vehicle_state_in_ecef_maps_back_to_its_geodetic_values) {
    for (const auto& v : vehicles) {
        SCOPED_TRACE(testing::Message() << "lat " << v.lat_deg << " lon " << v.lon_deg);
        // m holds λ, φ, h, vE, vN, vU, heading, pitch, roll; heading and roll go through
        // angle_diff, so a wrapped equivalent of the input angle also passes.
        const vector_d m = geodetic_mean(state_of(v));
        EXPECT_NEAR(m(1), v.lon_deg * deg, 1e-11);
        EXPECT_NEAR(m(2), v.lat_deg * deg, 1e-11);
        EXPECT_NEAR(m(3), v.h, 1e-6);
        EXPECT_NEAR(m(4), v.vE, 1e-12);
        EXPECT_NEAR(m(5), v.vN, 1e-12);
        EXPECT_NEAR(m(6), v.vU, 1e-12);
        EXPECT_NEAR(angle_diff(m(7), v.heading_deg * deg), 0.0, 1e-12);
        EXPECT_NEAR(m(8), v.pitch_deg * deg, 1e-12);
        EXPECT_NEAR(angle_diff(m(9), v.roll_deg * deg), 0.0, 1e-12);
    }
}

// Central-difference Jacobian of the mean mapping; angle outputs are differenced across the ±π wrap.
Eigen::Matrix<double, 9, 9> numeric_jacobian(const vector_d& state) {
    // One step per input block: 0.5 m in position, 1e-3 m/s in velocity and 1e-6 rad in the
    // rotation vector.
    const double steps[9] = {0.5, 0.5, 0.5, 1e-3, 1e-3, 1e-3, 1e-6, 1e-6, 1e-6};
    Eigen::Matrix<double, 9, 9> J;
    for (int c = 1; c <= 9; ++c) {
        vector_d plus = state, minus = state;
        plus(c) += steps[c - 1];
        minus(c) -= steps[c - 1];
        const vector_d fp = geodetic_mean(plus), fm = geodetic_mean(minus);
        for (int r = 1; r <= 9; ++r) {
            // Rows for λ, heading, pitch and roll are wrapped; latitude, row 2, stays within ±π/2
            // and is differenced directly.
            const bool angle = r == 1 || r >= 7;
            const double diff = angle ? angle_diff(fp(r), fm(r)) : fp(r) - fm(r);
            J(r - 1, c - 1) = diff / (2.0 * steps[c - 1]);
        }
    }
    return J;
}

TEST(geodesy, covariance_propagation_matches_finite_differences) {
    // A full covariance with cross-block correlations, so that every Jacobian block matters.
    Eigen::Matrix<double, 9, 9> A;
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) A(r, c) = std::sin(1.0 + 3.0 * r + 7.0 * c);
    const Eigen::Vector<double, 9> sigma(2.0, 3.0, 1.5, 0.1, 0.2, 0.05, 0.01, 0.02, 0.015);
    const Eigen::Matrix<double, 9, 9> P = sigma.asDiagonal() *
                                          (A * A.transpose() / 9.0 + Eigen::Matrix<double, 9, 9>::Identity()) *
                                          sigma.asDiagonal();

    std::vector<vector_d> states;
    for (const auto& v : vehicles) states.push_back(state_of(v));
    // Moving vehicle with rotation vectors near π and near zero.
    vector_d s = state_of(vehicles[1]);
    // The moving second vehicle with its rotation vector set to π − 1e-3 about Z, then to a vector
    // of length about 2.3e-7.
    s(7) = 0.0, s(8) = 0.0, s(9) = pi - 1e-3;
    states.push_back(s);
    s(7) = 1e-7, s(8) = -2e-7, s(9) = 5e-8;
    states.push_back(s);

    for (std::size_t k = 0; k < states.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "state " << k);
        random_var in(1, 9), out(1, 9);
        in.mean = states[k];
        in.covariance.eigen() = P;
        geodesy().XYZ_vXYZ_exp_to_LPh_vENh_hpr(wgs84::a, wgs84::b, wgs84::e2, in, out);
        const Eigen::Matrix<double, 9, 9> J = numeric_jacobian(states[k]);
        const Eigen::Matrix<double, 9, 9> expected = J * P * J.transpose();
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 9; ++c) {
                // The tolerance is 1e-6 of √(expected(r,r)·expected(c,c)), the product of the two
                // standard deviations, so the check is the same in correlation terms whatever the
                // units of each block.
                const double scale = std::sqrt(expected(r, r) * expected(c, c));
                EXPECT_NEAR(out.covariance.eigen()(r, c), expected(r, c), 1e-6 * scale)
                    << "(" << r << "," << c << ")";
                EXPECT_EQ(out.covariance.eigen()(r, c), out.covariance.eigen()(c, r));
            }
    }
}

}  // namespace
