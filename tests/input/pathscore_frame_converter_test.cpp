#include "input/pathscore_frame_converter.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <string>

#include "e_any.h"
#include "options/pathscore_options.h"
#include "plan/run_plan.h"

// Expected values here come from textbook formulas written out in this file (closed-form geodetic to
// ECEF, the local North-East-Down axes, heading-pitch-roll as Rz·Ry·Rx) or from Eigen's angle-axis
// code, never from the geodesy layer the converter calls.

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;
constexpr double a = 6378137.0;
constexpr double e2 = 0.006694379990197619;

Eigen::Vector3d ecef_of(double lat_deg, double lon_deg, double h) {
    const double phi = lat_deg * deg, lambda = lon_deg * deg;
    const double N = a / std::sqrt(1.0 - e2 * std::sin(phi) * std::sin(phi));
    return {(N + h) * std::cos(phi) * std::cos(lambda), (N + h) * std::cos(phi) * std::sin(lambda),
            (N * (1.0 - e2) + h) * std::sin(phi)};
}

// Columns: North, East and Down unit vectors at (lat, lon), in ECEF.
Eigen::Matrix3d ecef_from_ned(double lat_deg, double lon_deg) {
    const double sp = std::sin(lat_deg * deg), cp = std::cos(lat_deg * deg);
    const double sl = std::sin(lon_deg * deg), cl = std::cos(lon_deg * deg);
    Eigen::Matrix3d R;
    R.col(0) << -sp * cl, -sp * sl, cp;
    R.col(1) << -sl, cl, 0.0;
    R.col(2) << -cp * cl, -cp * sl, -sp;
    return R;
}

// Body (forward, right, down) to NED for heading, pitch, roll in degrees: Rz(h)·Ry(p)·Rx(r).
Eigen::Matrix3d ned_from_body(double h, double p, double r) {
    return (Eigen::AngleAxisd(h * deg, Eigen::Vector3d::UnitZ()) *
            Eigen::AngleAxisd(p * deg, Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(r * deg, Eigen::Vector3d::UnitX()))
        .toRotationMatrix();
}

// Heading, pitch, roll (degrees) of a body-to-NED rotation.
Eigen::Vector3d hpr_of(const Eigen::Matrix3d& R) {
    return {std::atan2(R(1, 0), R(0, 0)) / deg, -std::asin(R(2, 0)) / deg, std::atan2(R(2, 1), R(2, 2)) / deg};
}

class frame_converter_test : public testing::Test {
protected:
    void SetUp() override {
        options.velocity_stat_ON_ = true;
        options.attitude_stat_ON_ = true;
        converter.set_plan(run_plan(options));
    }

    // The converter copies what it needs of the plan when it is set up: each conversion here takes the options
    // as they are now.

    void set_origin(const Eigen::Vector3d& xyz) {
        vector_d origin(1, 3);
        for (int i = 0; i < 3; ++i) origin(i + 1) = xyz(i);
        options.set_local_xyz_origin(origin);
    }

    tPVA_epoch convert(const tPVA_epoch& in) {
        tPVA_epoch out{};
        converter.set_plan(run_plan(options), pathscore_frame_converter::source::trajectory);
        converter.convert_epoch(in, out);
        return out;
    }

    void convert_reference(const tPVA_epoch& in, tPVA_epoch& out) {
        converter.set_plan(run_plan(options), pathscore_frame_converter::source::reference);
        converter.convert_epoch(in, out);
    }

    pathscore_options options;
    pathscore_frame_converter converter;
};

// Reference values: an ECEF point and its geodetic coordinates, from the closed-form formulas
// evaluated at 40 digits.
struct known_point {
    double X, Y, Z, lat, lon, h;
};
const known_point known_points[] = {
    {6378137.0, 0.0, 0.0, 0.0, 0.0, 0.0},
    {0.0, 0.0, 6356752.3142449993, 90.0, 0.0, 0.0},
    {3194919.1450606191, 3194919.1450606191, 4488055.5156469154, 45.0, 45.0, 1000.0},
    {-4647005.0283832881, 2553096.9136593864, -3533294.9834468840, -33.8568, 151.2153, 50.0},
};

TEST_F(frame_converter_test, ecef_points_give_their_known_geodetic_coordinates) {
    options.set_trajectory_input_CRF("ECEF_ECEF_EXP");
    for (bool with_covariance : {false, true}) {
        options.Cxx_analysis_ON_ = with_covariance;
        for (const auto& p : known_points) {
            SCOPED_TRACE(testing::Message() << "lat " << p.lat << " lon " << p.lon << " Cxx " << with_covariance);
            tPVA_epoch in{};
            in.time = 12.5;
            in.pos[0] = p.X;
            in.pos[1] = p.Y;
            in.pos[2] = p.Z;
            const tPVA_epoch out = convert(in);
            EXPECT_EQ(out.time, 12.5);
            EXPECT_NEAR(out.pos[0], p.lat, 1e-9);
            if (std::abs(p.lat) < 89.0) {
                EXPECT_NEAR(out.pos[1], p.lon, 1e-9);
            }
            EXPECT_NEAR(out.pos[2], p.h, 1e-4);
        }
    }
}

TEST_F(frame_converter_test, ned_origin_is_zero_and_tangent_plane_points_are_exact_to_the_millimetre) {
    const double lat0 = 41.3879, lon0 = 2.16992, h0 = 120.0;
    const Eigen::Vector3d origin = ecef_of(lat0, lon0, h0);
    const Eigen::Matrix3d ned_axes = ecef_from_ned(lat0, lon0);
    set_origin(origin);
    options.set_output_CRF("NED_NED_HPR");

    // Geodetic input: the origin itself and the point 1 km up along its normal.
    options.set_trajectory_input_CRF("LPH_ENU_HPR");
    tPVA_epoch in{};
    in.pos[0] = lat0;
    in.pos[1] = lon0;
    in.pos[2] = h0;
    tPVA_epoch out = convert(in);
    EXPECT_NEAR(out.pos[0], 0.0, 1e-3);
    EXPECT_NEAR(out.pos[1], 0.0, 1e-3);
    EXPECT_NEAR(out.pos[2], 0.0, 1e-3);
    in.pos[2] = h0 + 1000.0;
    out = convert(in);
    EXPECT_NEAR(out.pos[0], 0.0, 1e-3);
    EXPECT_NEAR(out.pos[1], 0.0, 1e-3);
    EXPECT_NEAR(out.pos[2], -1000.0, 1e-3);

    // ECEF input: points 1 km north, east and up of the origin in the tangent plane.
    options.set_trajectory_input_CRF("ECEF_ECEF_EXP");
    struct offset_case {
        const char* name;
        Eigen::Vector3d ned;
    } cases[] = {{"north", {1000.0, 0.0, 0.0}},
                 {"east", {0.0, 1000.0, 0.0}},
                 {"up", {0.0, 0.0, -1000.0}},
                 {"origin", {0.0, 0.0, 0.0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Eigen::Vector3d xyz = origin + ned_axes * c.ned;
        tPVA_epoch ecef{};
        for (int i = 0; i < 3; ++i) ecef.pos[i] = xyz(i);
        out = convert(ecef);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out.pos[i], c.ned(i), 1e-3);
    }

    // Without a local origin (ECEF 0, 0, 0) the offsets from the Earth's centre are taken on each epoch's
    // own axes: the origin is straight below.
    set_origin(Eigen::Vector3d::Zero());
    tPVA_epoch ecef{};
    for (int i = 0; i < 3; ++i) ecef.pos[i] = origin(i);
    out = convert(ecef);
    EXPECT_NEAR(out.pos[0], 0.0, 25e3);
    EXPECT_NEAR(out.pos[1], 0.0, 1e-3);
    EXPECT_NEAR(out.pos[2], -origin.norm(), 25e3);
}

TEST_F(frame_converter_test, ecef_velocity_and_rotation_vector_give_enu_velocity_and_heading_pitch_roll) {
    const double lat = -33.8568, lon = 151.2153, h = 50.0;
    const double heading = 30.0, pitch = 5.0, roll = -3.0;
    const Eigen::Matrix3d R_ned_body = ned_from_body(heading, pitch, roll);
    const Eigen::Matrix3d R_ecef_ned = ecef_from_ned(lat, lon);
    const Eigen::Vector3d v_ned = R_ned_body * Eigen::Vector3d(20.0, 0.3, -0.1);
    const Eigen::Vector3d v_ecef = R_ecef_ned * v_ned;
    const Eigen::AngleAxisd rotation(R_ecef_ned * R_ned_body);
    const Eigen::Vector3d rotation_vector = rotation.angle() * rotation.axis();
    const Eigen::Vector3d xyz = ecef_of(lat, lon, h);

    tPVA_epoch in{};
    for (int i = 0; i < 3; ++i) {
        in.pos[i] = xyz(i);
        in.vel[i] = v_ecef(i);
        in.att[i] = rotation_vector(i);
    }
    options.set_trajectory_input_CRF("ECEF_ECEF_EXP");
    for (bool with_covariance : {false, true}) {
        SCOPED_TRACE(with_covariance ? "with covariance" : "without covariance");
        options.Cxx_analysis_ON_ = with_covariance;
        const tPVA_epoch out = convert(in);
        EXPECT_NEAR(out.vel[0], v_ned(1), 1e-9);   // East
        EXPECT_NEAR(out.vel[1], v_ned(0), 1e-9);   // North
        EXPECT_NEAR(out.vel[2], -v_ned(2), 1e-9);  // Up
        EXPECT_NEAR(out.att[0], heading, 1e-9);
        EXPECT_NEAR(out.att[1], pitch, 1e-9);
        EXPECT_NEAR(out.att[2], roll, 1e-9);
    }
}

TEST_F(frame_converter_test, lower_case_input_frame_code_is_still_converted) {
    // A CS attribute written in lower case is accepted by the options reader and must not leave epochs
    // unconverted.
    options.set_trajectory_input_CRF("ecef_ecef_exp");
    tPVA_epoch in{};
    in.pos[0] = 6378137.0;
    in.pos[1] = 0.0;
    in.pos[2] = 0.0;
    const tPVA_epoch out = convert(in);
    EXPECT_NEAR(out.pos[2], 0.0, 1e-4);
}

// Central-difference Jacobian of the converter's position mapping (covariance switched off).
Eigen::Matrix3d position_jacobian(pathscore_frame_converter& converter, const tPVA_epoch& at,
                                  const double step[3]) {
    Eigen::Matrix3d J;
    for (int j = 0; j < 3; ++j) {
        tPVA_epoch plus = at, minus = at, out_plus{}, out_minus{};
        plus.pos[j] += step[j];
        minus.pos[j] -= step[j];
        converter.convert_epoch(plus, out_plus);
        converter.convert_epoch(minus, out_minus);
        for (int i = 0; i < 3; ++i) J(i, j) = (out_plus.pos[i] - out_minus.pos[i]) / (2.0 * step[j]);
    }
    return J;
}

Eigen::Matrix3d covariance_of(const double* sd, const double* cor) {
    Eigen::Matrix3d P;
    P << sd[0] * sd[0], cor[0] * sd[0] * sd[1], cor[1] * sd[0] * sd[2],  //
        cor[0] * sd[0] * sd[1], sd[1] * sd[1], cor[2] * sd[1] * sd[2],   //
        cor[1] * sd[0] * sd[2], cor[2] * sd[1] * sd[2], sd[2] * sd[2];
    return P;
}

void expect_std_cor(const Eigen::Matrix3d& P, const double* sd, const double* cor, double rel) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(sd[i], std::sqrt(P(i, i)), rel * std::sqrt(P(i, i))) << "sigma " << i;
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int k = 0; k < 3; ++k) {
        const int i = pairs[k][0], j = pairs[k][1];
        EXPECT_NEAR(cor[k], P(i, j) / std::sqrt(P(i, i) * P(j, j)), 1e-5) << "correlation " << k;
    }
}

TEST_F(frame_converter_test, ned_covariance_matches_finite_difference_jacobian) {
    const double lat = 60.5, lon = -120.25, h = 300.0;
    set_origin(ecef_of(60.49, -120.26, 250.0));
    options.set_output_CRF("NED_NED_HPR");
    options.set_trajectory_input_CRF("LPH_ENU_HPR");

    tPVA_epoch in{};
    in.pos[0] = lat;
    in.pos[1] = lon;
    in.pos[2] = h;
    in.vel[0] = 3.0;
    in.vel[1] = -4.0;
    in.vel[2] = 0.5;
    const double std_pos[3] = {2e-5, 3e-5, 1.5};  // degrees, degrees, metres
    const double cor_pos[3] = {0.3, -0.2, 0.1};
    const double std_vel[3] = {0.1, 0.2, 0.3};
    const double cor_vel[3] = {0.25, -0.4, 0.15};
    for (int i = 0; i < 3; ++i) {
        in.std_pos[i] = std_pos[i];
        in.cor_pos[i] = cor_pos[i];
        in.std_vel[i] = std_vel[i];
        in.cor_vel[i] = cor_vel[i];
    }

    options.Cxx_analysis_ON_ = false;
    converter.set_plan(run_plan(options));
    const double step[3] = {1e-6, 1e-6, 0.1};
    const Eigen::Matrix3d J = position_jacobian(converter, in, step);

    options.Cxx_analysis_ON_ = true;
    const tPVA_epoch out = convert(in);
    const Eigen::Matrix3d expected = J * covariance_of(std_pos, cor_pos) * J.transpose();
    expect_std_cor(expected, out.std_pos, out.cor_pos, 1e-5);

    // ENU → NED velocity: σ swap East and North, Up becomes Down (correlations with it change sign).
    EXPECT_DOUBLE_EQ(out.vel[0], -4.0);
    EXPECT_DOUBLE_EQ(out.vel[1], 3.0);
    EXPECT_DOUBLE_EQ(out.vel[2], -0.5);
    EXPECT_NEAR(out.std_vel[0], 0.2, 1e-12);
    EXPECT_NEAR(out.std_vel[1], 0.1, 1e-12);
    EXPECT_NEAR(out.std_vel[2], 0.3, 1e-12);
    EXPECT_NEAR(out.cor_vel[0], 0.25, 1e-12);
    EXPECT_NEAR(out.cor_vel[1], -0.15, 1e-12);
    EXPECT_NEAR(out.cor_vel[2], 0.4, 1e-12);
}

TEST_F(frame_converter_test, ecef_covariance_matches_finite_difference_jacobian) {
    const double lat = 45.0, lon = 10.0, h = 200.0;
    const Eigen::Vector3d xyz = ecef_of(lat, lon, h);
    const Eigen::Matrix3d R_ecef_ned = ecef_from_ned(lat, lon);
    const Eigen::Vector3d v_ecef = R_ecef_ned * Eigen::Vector3d(12.0, -5.0, 0.4);
    const Eigen::AngleAxisd rotation(R_ecef_ned * ned_from_body(40.0, 3.0, -2.0));
    const Eigen::Vector3d rv = rotation.angle() * rotation.axis();

    tPVA_epoch in{};
    for (int i = 0; i < 3; ++i) {
        in.pos[i] = xyz(i);
        in.vel[i] = v_ecef(i);
        in.att[i] = rv(i);
    }
    const double std_pos[3] = {1.0, 2.0, 1.5}, cor_pos[3] = {0.2, -0.1, 0.3};
    const double std_vel[3] = {0.05, 0.08, 0.03}, cor_vel[3] = {-0.3, 0.1, 0.2};
    const double std_att[3] = {2e-3, 1e-3, 3e-3}, cor_att[3] = {0.1, 0.05, -0.2};
    for (int i = 0; i < 3; ++i) {
        in.std_pos[i] = std_pos[i];
        in.cor_pos[i] = cor_pos[i];
        in.std_vel[i] = std_vel[i];
        in.cor_vel[i] = cor_vel[i];
        in.std_att[i] = std_att[i];
        in.cor_att[i] = cor_att[i];
    }
    options.set_trajectory_input_CRF("ECEF_ECEF_EXP");

    // 9×9 Jacobian of (lat°, lon°, h, vE, vN, vU, heading°, pitch°, roll°) with respect to
    // (X, Y, Z, vX, vY, vZ, rotation vector), by central differences of the plain conversion.
    options.Cxx_analysis_ON_ = false;
    Eigen::Matrix<double, 9, 9> J;
    const double steps[3] = {0.5, 1e-3, 1e-6};
    for (int j = 0; j < 9; ++j) {
        tPVA_epoch plus = in, minus = in;
        const double step = steps[j / 3];
        plus.field(1 + j) += step;
        minus.field(1 + j) -= step;
        const tPVA_epoch op = convert(plus), om = convert(minus);
        for (int i = 0; i < 9; ++i) J(i, j) = (op.field(1 + i) - om.field(1 + i)) / (2.0 * step);
    }
    Eigen::Matrix<double, 9, 9> P_in = Eigen::Matrix<double, 9, 9>::Zero();
    P_in.block<3, 3>(0, 0) = covariance_of(std_pos, cor_pos);
    P_in.block<3, 3>(3, 3) = covariance_of(std_vel, cor_vel);
    P_in.block<3, 3>(6, 6) = covariance_of(std_att, cor_att);
    const Eigen::Matrix<double, 9, 9> P = J * P_in * J.transpose();

    options.Cxx_analysis_ON_ = true;
    const tPVA_epoch out = convert(in);
    {
        SCOPED_TRACE("position");
        expect_std_cor(P.block<3, 3>(0, 0), out.std_pos, out.cor_pos, 1e-5);
    }
    {
        SCOPED_TRACE("velocity");
        expect_std_cor(P.block<3, 3>(3, 3), out.std_vel, out.cor_vel, 1e-5);
    }
    {
        SCOPED_TRACE("attitude");
        expect_std_cor(P.block<3, 3>(6, 6), out.std_att, out.cor_att, 1e-5);
    }
}

TEST_F(frame_converter_test, boresight_rotates_known_attitudes) {
    struct boresight_case {
        double att[3];
        double boresight[3];
        double expected[3];
    } cases[] = {
        {{30.0, 0.0, 0.0}, {10.0, 0.0, 0.0}, {20.0, 0.0, 0.0}},  // headings subtract
        {{90.0, 0.0, 0.0}, {0.0, 5.0, 0.0}, {90.0, -5.0, 0.0}},  // pitch mounting seen from a heading of 90°
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 2.0}, {0.0, 0.0, -2.0}},
    };
    for (const auto& c : cases) {
        tPVA_epoch in{}, out{};
        for (int i = 0; i < 3; ++i) in.att[i] = c.att[i];
        converter.apply_boresight(in, out, c.boresight[0], c.boresight[1], c.boresight[2]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out.att[i], c.expected[i], 1e-9) << "angle " << i;
    }

    // A general attitude against the rotation composed by hand.
    options.trajectory_boresight_[0] = 1.5;
    options.trajectory_boresight_[1] = -0.8;
    options.trajectory_boresight_[2] = 0.6;
    options.set_trajectory_input_CRF("LPH_ENU_HPR");
    tPVA_epoch in{};
    in.att[0] = 123.0;
    in.att[1] = 7.0;
    in.att[2] = -4.0;
    const Eigen::Vector3d expected =
        hpr_of(ned_from_body(123.0, 7.0, -4.0) * ned_from_body(1.5, -0.8, 0.6).transpose());
    const tPVA_epoch out = convert(in);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out.att[i], expected(i), 1e-9) << "angle " << i;
}

TEST_F(frame_converter_test, boresight_rotates_attitude_covariance_only_when_it_is_not_negligible) {
    tPVA_epoch in{};
    const double sd[3] = {1.0, 2.0, 3.0}, cor[3] = {0.1, 0.2, 0.3};
    for (int i = 0; i < 3; ++i) {
        in.std_att[i] = sd[i];
        in.cor_att[i] = cor[i];
    }
    // A 90° heading mounting swaps the first two axes and turns one of them around.
    tPVA_epoch out = in;
    converter.apply_boresight(in, out, 90.0, 0.0, 0.0);
    EXPECT_NEAR(out.std_att[0], 2.0, 1e-12);
    EXPECT_NEAR(out.std_att[1], 1.0, 1e-12);
    EXPECT_NEAR(out.std_att[2], 3.0, 1e-12);
    EXPECT_NEAR(out.cor_att[0], -0.1, 1e-12);
    EXPECT_NEAR(out.cor_att[1], 0.3, 1e-12);
    EXPECT_NEAR(out.cor_att[2], -0.2, 1e-12);

    // Variances at or below 1e-10 deg² leave the statistics of the output as they were.
    tPVA_epoch tiny{};
    tiny.att[0] = 50.0;
    for (int i = 0; i < 3; ++i) tiny.std_att[i] = 1e-6;
    tPVA_epoch kept{};
    kept.std_att[0] = 7.0;
    kept.cor_att[2] = 0.5;
    converter.apply_boresight(tiny, kept, 10.0, 0.0, 0.0);
    EXPECT_NEAR(kept.att[0], 40.0, 1e-9);
    EXPECT_EQ(kept.std_att[0], 7.0);
    EXPECT_EQ(kept.cor_att[2], 0.5);
}

TEST_F(frame_converter_test, zero_boresight_and_geodetic_input_pass_through_unchanged) {
    options.set_trajectory_input_CRF("LPH_ENU_HPR");
    tPVA_epoch in{};
    for (int k = 0; k < tPVA_epoch::field_count; ++k) in.field(k) = 0.01 * (k + 1);
    const tPVA_epoch out = convert(in);
    for (int k = 0; k < tPVA_epoch::field_count; ++k) EXPECT_EQ(out.field(k), in.field(k)) << "field " << k;
}

TEST_F(frame_converter_test, velocity_used_only_by_the_comparison_is_still_converted) {
    // The comparison with the reference needs the trajectory velocity in the output frame even when the
    // trajectory's own velocity analysis is off.
    options.velocity_stat_ON_ = false;
    options.ext_velocity_stat_ON_ = true;
    options.set_output_CRF("NED_NED_HPR");
    options.set_trajectory_input_CRF("LPH_ENU_HPR");
    set_origin(ecef_of(10.0, 20.0, 0.0));
    tPVA_epoch in{};
    in.pos[0] = 10.0;
    in.pos[1] = 20.0;
    in.vel[0] = 1.0;  // East
    in.vel[1] = 2.0;  // North
    in.vel[2] = 3.0;  // Up
    const tPVA_epoch out = convert(in);
    EXPECT_DOUBLE_EQ(out.vel[0], 2.0);
    EXPECT_DOUBLE_EQ(out.vel[1], 1.0);
    EXPECT_DOUBLE_EQ(out.vel[2], -3.0);
}

TEST_F(frame_converter_test, switched_off_quantities_are_cleared_in_the_covariance_path) {
    options.velocity_stat_ON_ = false;
    options.attitude_stat_ON_ = false;
    options.Cxx_analysis_ON_ = true;
    options.set_trajectory_input_CRF("ECEF_ECEF_EXP");
    tPVA_epoch in{};
    in.pos[0] = 6378137.0;
    for (int i = 0; i < 3; ++i) {
        in.vel[i] = 5.0;
        in.std_vel[i] = 0.1;
        in.att[i] = 0.1;
        in.std_pos[i] = 1.0;
    }
    const tPVA_epoch out = convert(in);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out.vel[i], 0.0);
        EXPECT_EQ(out.std_vel[i], 0.0);
        EXPECT_EQ(out.cor_vel[i], 0.0);
        EXPECT_EQ(out.att[i], 0.0);
        EXPECT_EQ(out.std_att[i], 0.0);
    }
    EXPECT_NEAR(out.std_pos[2], 1.0, 1e-9);
    // Correlations of a block with zero standard deviations are 0, not NaN.
    tPVA_epoch bare{};
    bare.pos[0] = 6378137.0;
    options.velocity_stat_ON_ = true;
    const tPVA_epoch bare_out = convert(bare);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bare_out.cor_pos[i], 0.0);
        EXPECT_EQ(bare_out.cor_vel[i], 0.0);
    }
}

TEST_F(frame_converter_test, reference_conversions) {
    options.ext_velocity_stat_ON_ = true;
    options.ext_attitude_stat_ON_ = true;
    options.set_ref_sol_CRF("ECEF_ECEF_EXP");
    options.ref_sol_boresight_[0] = 10.0;

    const double lat = 45.0, lon = 10.0, h = 200.0;
    const Eigen::Vector3d xyz = ecef_of(lat, lon, h);
    const Eigen::AngleAxisd rotation(ecef_from_ned(lat, lon) * ned_from_body(40.0, 0.0, 0.0));
    const Eigen::Vector3d rv = rotation.angle() * rotation.axis();
    tPVA_epoch in{};
    for (int i = 0; i < 3; ++i) {
        in.pos[i] = xyz(i);
        in.att[i] = rv(i);
    }
    // LPH output: the boresight is applied; the output has no statistics, and nothing of what the record
    // held before stays behind.
    tPVA_epoch out{};
    out.std_pos[0] = 9.0;
    convert_reference(in, out);
    EXPECT_NEAR(out.pos[0], lat, 1e-9);
    EXPECT_NEAR(out.pos[1], lon, 1e-9);
    EXPECT_NEAR(out.pos[2], h, 1e-4);
    EXPECT_NEAR(out.att[0], 30.0, 1e-9);
    EXPECT_EQ(out.std_pos[0], 0.0);

    // NED output: position from the local origin, statistics cleared.
    set_origin(xyz);
    options.set_output_CRF("NED_NED_HPR");
    convert_reference(in, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out.pos[i], 0.0, 1e-3);
    EXPECT_EQ(out.std_pos[0], 0.0);
    EXPECT_NEAR(out.att[0], 30.0, 1e-9);
}

TEST_F(frame_converter_test, invalid_output_frame_is_rejected_at_set_up) {
    for (const char* code : {"ECEF_ECEF_EXP", "ENU_ENU_HPR", "NED"}) {
        options.set_output_CRF(code);
        try {
            converter.set_plan(run_plan(options), pathscore_frame_converter::source::trajectory);
            ADD_FAILURE() << "no failure for " << code;
        } catch (const e_any& e) {
            EXPECT_EQ(e._description().rfind("Invalid output CRF.", 0), 0u) << e._description();
        }
        EXPECT_THROW(converter.set_plan(run_plan(options), pathscore_frame_converter::source::reference), e_any);
    }
}

TEST_F(frame_converter_test, options_changed_after_set_up_do_not_reach_the_conversion) {
    // The conversions run on the read-ahead thread: they must not read the options the rest of the run holds.
    options.set_trajectory_input_CRF("LPH_ENU_HPR");
    converter.set_plan(run_plan(options));
    options.set_output_CRF("NED_NED_HPR");
    options.trajectory_boresight_[0] = 30.0;
    tPVA_epoch in{}, out{};
    in.pos[0] = 41.0;
    in.pos[1] = 2.0;
    in.att[0] = 10.0;
    converter.convert_epoch(in, out);
    EXPECT_EQ(out.pos[0], 41.0);
    EXPECT_EQ(out.att[0], 10.0);
}

}  // namespace

TEST_F(frame_converter_test, local_axes_without_an_origin_are_only_turned_to_north_east_down) {
    // A camera-axes epoch (x right, y down, z forward: z as North, x as East, y as Down): its position,
    // velocity and their σ come out permuted, its attitude as the reader gave it, its lever arm turned by
    // that attitude alone; the same epoch placed on the Earth by an origin gives the same North, East, Down.
    options.set_trajectory_input_CRF("ENU_ENU_HPR");
    options.trajectory_axes_ = local_axes::camera;
    options.set_output_CRF("NED_NED_HPR");
    options.Cxx_analysis_ON_ = true;
    options.trajectory_lever_arm_[0] = 1.0;  // 1 m forward
    ASSERT_TRUE(run_plan(options).on_local_axes());
    tPVA_epoch in{};
    in.time = 3.0;
    const double pos[3] = {12.0, -3.0, 250.0}, vel[3] = {0.5, 0.1, 2.0}, sd[3] = {0.01, 0.02, 0.03};
    for (int i = 0; i < 3; ++i) {
        in.pos[i] = pos[i];
        in.vel[i] = vel[i];
        in.std_pos[i] = sd[i];
        in.std_vel[i] = 10.0 * sd[i];
    }
    in.cor_pos[0] = 0.5;  // x-y: East-Down after the turn
    in.att[0] = 90.0;     // heading East: the lever arm moves the position 1 m East
    const tPVA_epoch out = convert(in);
    const double pos_ned[3] = {250.0, 12.0 + 1.0, -3.0}, vel_ned[3] = {2.0, 0.5, 0.1}, sd_ned[3] = {0.03, 0.01, 0.02};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(out.pos[i], pos_ned[i], 1e-12) << i;
        EXPECT_NEAR(out.vel[i], vel_ned[i], 1e-12) << i;
        EXPECT_NEAR(out.std_pos[i], sd_ned[i], 1e-15) << i;
        EXPECT_NEAR(out.std_vel[i], 10.0 * sd_ned[i], 1e-14) << i;
    }
    EXPECT_NEAR(out.cor_pos[2], 0.5, 1e-12);  // East-Down
    EXPECT_NEAR(out.cor_pos[0], 0.0, 1e-12);
    EXPECT_EQ(out.att[0], 90.0);

    set_origin(ecef_of(48.1, 11.5, 520.0));
    ASSERT_FALSE(run_plan(options).on_local_axes());
    const tPVA_epoch placed = convert(in);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(placed.pos[i], pos_ned[i], 1e-6) << i;
}
